// What a certificate says about its key: the key itself, the names that derive from it, and its use.
#pragma once

#include <optional>

#include "ostrel/objects/key_spec.h"
#include "pkcs11/object/attribute.h"
#include "tool/base/format.h"

namespace vornik {

// Views of the certificate.
struct CertificateKey {
  ByteView whole;    // the modulus without leading zeros, or the point 04 X Y
  ByteView compact;  // the same modulus, or X
  size_t curveBits;  // 0 for RSA
};

// Nothing unless it is an RSA key or lies on a supported curve.
std::optional<CertificateKey> certificateKey(ByteView certificate);

// kSpecNone for a key that no card can hold.
KeySpec osr_certKeySpec(ByteView certificate, KeyUsage kind);

// The first 16 bytes of the key's SHA-1 digest, written as a GUID.
using GuidText = FixedString<37>;
Status osr_keyGuidText(ByteView key, GuidText& text);

// Answer with that text, and with the digest of the whole key. kErrInvalidData without a supported key.
Status osr_certLabel(ByteView certificate, ATT_NODE& node);
Status osr_certId(ByteView certificate, ATT_NODE& node);

bool osr_isSmartCardLogonCert(ByteView certificate);

}  // namespace vornik
