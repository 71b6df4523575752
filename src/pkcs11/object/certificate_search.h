// Finding a token's certificates and container keys, and telling which belong together.
#pragma once

#include <optional>

#include "pkcs11/object/object.h"

namespace vornik {

// Both append object handles to `found`: of the X.509 certificates that are not an authority's, and of the private
// keys, logged in or not.
Status obFindUserCertificates(PkcsToken& token, ValueList& found);
Status obFindContainerKeys(PkcsToken& token, std::optional<uint32_t> keyType, ValueList& found);

// Whether the certificate is for that key. False too when the key cannot be read.
bool obKeyMatchesCertificate(PKCS_OBJECT& key, ByteView certificate);

// Null when there is none, or the search fails. `xy` is a point without its leading 04.
PKCS_OBJECT* obFindKeyForCert(PKCS_OBJECT& certificate);
PKCS_OBJECT* obFindRsaKeyByModulus(PkcsToken& token, ByteView modulus);
PKCS_OBJECT* obFindEcKeyByPoint(PkcsToken& token, std::string_view curveOid, ByteView xy);

}  // namespace vornik
