// The three supported elliptic curves.
#pragma once

#include <string_view>

#include "tool/base/bytes.h"
#include "tool/der/oid.h"

namespace vornik {

// A prime curve, as big-endian numbers; the generator is the point 04 X Y.
struct EccDomain {
  ByteView p, a, b, n, h, g;
};

// How CNG names a curve for one use, and the magics of its key blobs.
struct CngCurveNames {
  const wchar_t* algorithm;
  uint32_t publicMagic;
  uint32_t privateMagic;
};

struct EC_CURVE_INFO {
  size_t bits;
  int libraryId;  // libcrypto's number for it
  CngCurveNames ecdsa;
  CngCurveNames ecdh;
  EccDomain domain;
  std::string_view oid;

  // The size of a coordinate.
  constexpr size_t bytes() const { return ecCoordinateSize(bits); }
};

// P-256, P-384 and P-521.
std::span<const EC_CURVE_INFO> eccCurves();

// Null, or 0, for any other curve.
const EC_CURVE_INFO* eccCurveFromOid(std::string_view oid);
const EC_CURVE_INFO* eccCurveFromBits(size_t bits);
size_t eccCurveBitsFromOid(std::string_view oid);
size_t eccCurveBytesFromOid(std::string_view oid);

}  // namespace vornik
