// The certificate files of "mscp": writing and deleting one is reported to the event log, and a deletion takes the
// token's certificate object with it.
#pragma once

#include <optional>
#include <string_view>

#include "pkcs11/token/token.h"

namespace vornik {

struct CertFile {
  bool signature;
  uint8_t index;  // of the container
};

// "ksc" or "kxc" and two hexadecimal digits, in either case.
std::optional<CertFile> cmParseCertFileName(std::string_view file);
bool cmIsCertFile(std::string_view file);

// While the event log is on, both refuse a compressed certificate that does not unpack.
Status writeCert(PkcsToken& token, std::string_view file, ByteView data);
Status removeCert(PkcsToken& token, std::string_view file);

// Appends the handles of the token's X.509 certificate objects, those of authorities apart.
Status cmListCertObjects(PkcsToken& token, ValueList& certificates);

// With single logon on, in a logon process or a service: hands the user's PIN to the client service for the account
// that the container's certificate names. Failures are only traced.
void setSidFromCertificate(PkcsToken& token, bool sign, uint8_t index);

}  // namespace vornik
