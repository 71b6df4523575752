// A name to show for a certificate that the card stores none for: "Ann's Digital Signature, Non Repudiation".
#pragma once

#include <string_view>

#include "pkcs11/object/attribute.h"
#include "tool/base/format.h"

namespace vornik {

// The usages of the key-usage extension, each behind a blank and with commas between them. Empty without any.
using KeyUsageText = FixedString<192>;
KeyUsageText getCertKeyUsageString(ByteView certificate);

// The subject's common names, or else its organisations, followed by `suffix`; in UTF-8 and terminated.
// CKR_FUNCTION_FAILED for a malformed subject.
Status getCertFriendlyName(ByteView subject, std::string_view suffix, bool hasKeyPair, Buffer& name);

// What the token's key for a certificate can do.
enum class CertificateKeyUse { kNoKey, kSignatureOnly, kAny };

// Answers with that name in UTF-16, terminated. Only a certificate whose key is on the token has its usages named.
Status obGetDefaultFriendlyName(ByteView certificate, ByteView subject, CertificateKeyUse use, ATT_NODE& node);

}  // namespace vornik
