/*
 * Keeps elliptic-curve points as 04 X Y and keys as a curve, a point and a scalar, and passes them
 * to the crypto functions in the form that those take. It also builds the host's key and the
 * issuer's point from configured credentials, whose names a table finds by the curve's size. A key
 * holds only a pointer to its curve, so the curve has to outlive it.
 */
#include "ostrel/channel/ecc.h"

#include "crypto/ecc.h"
#include "property/credentials.h"
#include "tool/base/big_endian.h"
#include "tool/base/byte_reader.h"
#include "tool/der/ec_encoding.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"osr_ECC"};

struct CurveCredentials {
  size_t bits;
  const char* issuerKey;
  const char* hostKey;
  const char* hostCertificate;
  size_t certificateSize;
};

constexpr CurveCredentials kCredentials[] = {
    {256, kCredentialIssuerKeyP256, kCredentialHostKeyP256, kCredentialHostCertificateP256, 205},
    {384, kCredentialIssuerKeyP384, kCredentialHostKeyP384, kCredentialHostCertificateP384, 267},
    {521, kCredentialIssuerKeyP521, kCredentialHostKeyP521, kCredentialHostCertificateP521, 342},
};

// Every supported curve has its row.
const CurveCredentials& credentialsOf(const EC_CURVE_INFO& curve) {
  // Used without a test for a miss, so a new curve needs its row before it gets here.
  return *std::ranges::find(kCredentials, curve.bits, &CurveCredentials::bits);
}

bool isUnusableSetting(Status rv) { return rv == kErrNotFound || rv == kErrInvalidData; }

Status readPoint(ByteReader& in, const EC_CURVE_INFO& curve, EccPoint& point) {
  // x is read in a statement of its own because C++ does not fix the order in which arguments are
  // evaluated, and x has to come off the reader before y.
  const ByteView x = in.bytes(curve.bytes());
  return osr_eccPointEncode(x, in.bytes(curve.bytes()), point);
}

Status readHostCredentials(const EC_CURVE_INFO& curve, HostCredentials& credentials) {
  const CurveCredentials& names = credentialsOf(curve);
  TRY(readCredential(names.hostCertificate, names.certificateSize, credentials.certificate));
  TRY(readCredential(kCredentialHostReference, kHostReferenceSize, credentials.reference));

  Buffer key;
  // X, Y and the scalar in one piece, each as long as a coordinate: 96 bytes for P-256, and 198
  // for P-521, where a coordinate takes 66.
  TRY(readCredential(names.hostKey, 3 * curve.bytes(), key));
  ByteReader in(key);
  credentials.key.curve = &curve;
  TRY(readPoint(in, curve, credentials.key.point));
  return credentials.key.scalar.assign(in.rest());
}

}  // namespace

Status osr_eccCurveBytes(const EC_CURVE_INFO& curve, Buffer& bytes) {
  const EccDomain& domain = curve.domain;
  return bytes.build(
      [&](ByteWriter& out) { out.bytes(domain.p).bytes(domain.a).bytes(domain.b).bytes(domain.g).bytes(domain.n); });
}

Status osr_eccPointDecode(ByteView encoding, EccPoint& point) {
  // The length test also turns away an empty encoding, since 0 is even, and so has to come before
  // front().
  if (encoding.size() % 2 == 0 || encoding.front() != kEcPointUncompressed) return kErrInvalidData;
  return point.encoding.assign(encoding) == kOk ? kOk : kErrInvalidData;
}

Status osr_eccPointEncode(ByteView x, ByteView y, EccPoint& point) {
  // Checked before the writer fills the point's fixed storage. Two coordinates of 32 bytes then
  // give an encoding of 65.
  if (x.size() != y.size() || x.size() > kMaxCoordinateSize) return kErrInvalidArgument;
  return point.encoding.resize(ByteWriter(point.encoding.storage()).u8(kEcPointUncompressed).bytes(x).bytes(y).size());
}

bool osr_eccPointEqual(const EccPoint& a, const EccPoint& b) { return toolCompareBigEndian(a.encoding, b.encoding); }

Status osr_eccKey_generateKey(const EC_CURVE_INFO& curve, EccKey& key) {
  return TraceScope(kModule).run([&] {
    EccKeyPair pair;
    TRY(eccGenerateKey(curve.domain, pair));
    if (osr_eccPointEncode(pair.x, pair.y, key.point) != kOk) return kErrUnexpected;
    key.curve = &curve;
    key.scalar = std::move(pair.scalar);
    return kOk;
  });
}

// Signing and deriving need the scalar, verifying only the point; all three need a curve that is
// not null.
Status osr_eccSign(const EccKey& key, ByteView hash, Buffer& signature) {
  return eccSign(key.curve->domain, key.curve->bytes(), key.point.encoding, key.scalar, hash, signature);
}

Status osr_eccVerify(const EccKey& key, ByteView signature, ByteView hash) {
  return eccVerify(key.curve->domain, key.point.encoding, signature, hash);
}

Status osr_eccDerive(const EccKey& key, const EccPoint& peer, Buffer& secret) {
  return eccDeriveSecret(key.curve->domain, key.point.encoding, key.scalar, peer.encoding, secret);
}

Status osr_getHostMaCredentials(const EC_CURVE_INFO& curve, HostCredentials& credentials) {
  const Status rv = readHostCredentials(curve, credentials);
  return isUnusableSetting(rv) ? kErrFailed : rv;
}

Status osr_getIssuerKey(const EC_CURVE_INFO& curve, EccPoint& key) {
  Buffer coordinates;
  const Status rv = readCredential(credentialsOf(curve).issuerKey, 2 * curve.bytes(), coordinates);
  if (isUnusableSetting(rv)) {
    // Success alone does not promise a key: the caller has to look whether the encoding is empty.
    key = {};
    return kOk;
  }
  TRY(rv);
  ByteReader in(coordinates);
  return readPoint(in, curve, key);
}

}  // namespace vornik
