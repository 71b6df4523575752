// The engine's own elliptic-curve points and keys, and the host's credentials.
#pragma once

#include "crypto/curves.h"
#include "pkcs11/token/card_state.h"
#include "tool/base/buffer.h"

namespace vornik {

// Null for a size other than 256, 384 and 521.
inline const EC_CURVE_INFO* osr_eccGetCurve(size_t bits) { return eccCurveFromBits(bits); }
// p, a, b, the generator and the order, as the hashes of mutual authentication take them.
Status osr_eccCurveBytes(const EC_CURVE_INFO& curve, Buffer& bytes);

constexpr size_t osr_eccPointSize(size_t coordinateSize) { return 1 + 2 * coordinateSize; }

struct EccPoint {
  InlineBytes<osr_eccPointSize(kMaxCoordinateSize)> encoding;  // 04 X Y

  size_t coordinateSize() const { return encoding.size() / 2; }
  ByteView x() const { return encoding.view().last(2 * coordinateSize()).first(coordinateSize()); }
  ByteView y() const { return encoding.view().last(coordinateSize()); }
};

// kErrInvalidData for anything but an uncompressed point of a size that we support.
Status osr_eccPointDecode(ByteView encoding, EccPoint& point);
// kErrInvalidArgument for coordinates of unequal or excessive size.
Status osr_eccPointEncode(ByteView x, ByteView y, EccPoint& point);
bool osr_eccPointEqual(const EccPoint& a, const EccPoint& b);

struct EccKey {
  const EC_CURVE_INFO* curve = nullptr;
  EccPoint point;
  Buffer scalar;  // empty for a public key
};

Status osr_eccKey_generateKey(const EC_CURVE_INFO& curve, EccKey& key);
// Signatures are r and s. One that does not hold gives CKR_SIGNATURE_INVALID.
Status osr_eccSign(const EccKey& key, ByteView hash, Buffer& signature);
Status osr_eccVerify(const EccKey& key, ByteView signature, ByteView hash);
// The x coordinate of the shared point.
Status osr_eccDerive(const EccKey& key, const EccPoint& peer, Buffer& secret);

inline constexpr size_t kHostReferenceSize = 8;

struct HostCredentials {
  Buffer certificate;
  EccKey key;
  Buffer reference;
};

// From the "Credentials" settings. kErrFailed when one is missing or malformed; the trace names it.
Status osr_getHostMaCredentials(const EC_CURVE_INFO& curve, HostCredentials& credentials);
// The key that the cards of that curve are issued with; an empty point when none is configured.
Status osr_getIssuerKey(const EC_CURVE_INFO& curve, EccPoint& key);

}  // namespace vornik
