// The fields of an X.509 certificate, as views of the caller's bytes. No signature is verified. A malformed
// certificate gives nothing, false or position 0.
#pragma once

#include <optional>

#include "tool/der/der_reader.h"
#include "tool/der/oid.h"

namespace vornik {

// An optional element that is absent is a cleared cursor.
struct X509_FIELDS {
  int version = 0;  // 0 to 2, for versions 1 to 3
  DER_ITER serialNumber, signature, issuer, notBefore, notAfter, subject, subjectPublicKeyInfo;
  DER_ITER issuerUniqueID, subjectUniqueID, extensions;
  DER_ITER signatureAlgorithm, signatureValue;
};

std::optional<X509_FIELDS> x509Parse(ByteView certificate);

// The whole element: tag, length and content.
std::optional<ByteView> x509GetSerial(ByteView certificate);
std::optional<ByteView> x509GetIssuer(ByteView certificate);
std::optional<ByteView> x509GetSubject(ByteView certificate);

// Seconds since 1970.
std::optional<int64_t> x509GetNotBefore(ByteView certificate);
std::optional<int64_t> x509GetNotAfter(ByteView certificate);

// The modulus, without leading zeros.
std::optional<ByteView> x509GetRsaPublicKey(ByteView certificate);

struct X509EcPublicKey {
  std::string_view curveOid;  // static text
  ByteView point;             // 04 X Y

  ByteView xy() const { return point.subspan(1); }
  ByteView x() const { return xy().first(xy().size() / 2); }
};

// Nothing unless it is an uncompressed point of the size of one of the supported curves.
std::optional<X509EcPublicKey> x509GetEcPublicKey(ByteView certificate);

struct X509Extension {
  OidText oid;
  bool critical = false;
  ByteView value;  // the whole OCTET STRING element
};

// The walks start at position 0 and give the position behind what they found, or 0 at the end.
size_t x509NextExtension(ByteView certificate, size_t position, X509Extension& extension);
size_t x509GetExtKeyUsage(ByteView certificate, size_t position, OidText& usage);

std::optional<X509Extension> x509FindExtension(ByteView certificate, std::string_view oid);
bool x509HasExtKeyUsage(ByteView certificate, std::string_view oid);
bool x509IsCA(ByteView certificate);

}  // namespace vornik
