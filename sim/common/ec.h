// Keys on the curves P-256, P-384 and P-521, which go by their size in bits. Points are uncompressed: 04, X, Y.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "sim/card.h"
#include "sim/common/libcrypto.h"

namespace sim {

inline constexpr std::array<size_t, 3> kCurves = {256, 384, 521};
inline constexpr uint8_t kUncompressedPoint = 0x04;

constexpr size_t coordinateSize(size_t bits) { return (bits + 7) / 8; }
constexpr size_t pointSize(size_t bits) { return 1 + 2 * coordinateSize(bits); }

struct DomainParameters {
  Bytes oid;  // without its tag and length
  Bytes prime;
  Bytes a;
  Bytes b;
  Bytes generator;
  Bytes order;
  Bytes cofactor;
};

const DomainParameters& domainParameters(size_t bits);

class EcKey {
 public:
  static EcKey generate(size_t bits);

  // A public key; none unless the point is on the curve.
  static std::optional<EcKey> fromPoint(size_t bits, ByteView point);

  // A key pair; none unless the point belongs to the scalar.
  static std::optional<EcKey> fromParts(size_t bits, ByteView point, ByteView scalar);

  size_t bits() const;
  EVP_PKEY* get() const { return key_.get(); }

  // Each number takes coordinateSize() bytes.
  Bytes x() const;
  Bytes y() const;
  Bytes scalar() const;
  Bytes point() const;

  // ECDSA. A signature is r followed by s.
  Bytes sign(ByteView hashValue) const;
  bool verifies(ByteView hashValue, ByteView signature) const;

  // ECDH: the X coordinate of the shared point.
  Bytes agree(const EcKey& peer) const;

 private:
  explicit EcKey(libcrypto::Key key) : key_(std::move(key)) {}

  libcrypto::Key key_;
};

}  // namespace sim
