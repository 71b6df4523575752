#include "ostrel/objects/certificate_key.h"

#include "crypto/curves.h"
#include "crypto/digest.h"
#include "tool/base/byte_reader.h"
#include "tool/der/x509.h"
#include "tool/trace/trace.h"

namespace vornik {

std::optional<CertificateKey> certificateKey(ByteView certificate) {
  if (const auto modulus = x509GetRsaPublicKey(certificate)) return CertificateKey{*modulus, *modulus, 0};
  if (const auto key = x509GetEcPublicKey(certificate)) {
    return CertificateKey{key->point, key->x(), eccCurveBitsFromOid(key->curveOid)};
  }
  return std::nullopt;
}

KeySpec osr_certKeySpec(ByteView certificate, KeyUsage kind) {
  if (const auto key = certificateKey(certificate)) return osr_keySpecFor(kind, key->curveBits != 0, key->curveBits);
  kTrace.dec("pubKeyLen", 0).message("Invalid ECC key length");
  return kSpecNone;
}

Status osr_keyGuidText(ByteView key, GuidText& text) {
  DigestBytes digest;
  TRY(cryptoHash(cryptoAlgSha1, {key}, digest));
  ByteReader in(digest.view());
  text = {};
  for (const size_t groupSize : {4, 2, 2, 2, 6}) {
    if (!text.empty()) text.append("-");
    for (const uint8_t byte : in.bytes(groupSize)) text.append(GuidText::format("%02x", byte).view());
  }
  return kOk;
}

Status osr_certLabel(ByteView certificate, ATT_NODE& node) {
  const auto key = certificateKey(certificate);
  if (!key) return kErrInvalidData;
  GuidText label;
  TRY(osr_keyGuidText(key->compact, label));
  attCopyOut(node, asBytes(label.view()));
  return kOk;
}

Status osr_certId(ByteView certificate, ATT_NODE& node) {
  const auto key = certificateKey(certificate);
  if (!key) return kErrInvalidData;
  DigestBytes id;
  TRY(cryptoHash(cryptoAlgSha1, {key->whole}, id));
  attCopyOut(node, id.view());
  return kOk;
}

bool osr_isSmartCardLogonCert(ByteView certificate) { return x509HasExtKeyUsage(certificate, kOidSmartCardLogon); }

}  // namespace vornik
