// The DER forms of a curve and of a public point, as certificates and key attributes hold them.
#pragma once

#include "tool/der/oid.h"

namespace vornik {

// The first byte of an uncompressed point.
inline constexpr uint8_t kEcPointUncompressed = 0x04;

using DerOidElement = InlineBytes<2 + kMaxOidSize>;
using DerEcPointElement = InlineBytes<4 + 2 * kMaxEcCoordinateSize>;

// A whole OBJECT IDENTIFIER element. kErrInvalidArgument for a text that is none.
Status derEncodeOid(std::string_view text, DerOidElement& element);

// An OCTET STRING of 04 X Y. kErrInvalidArgument unless `xy` is two coordinates of a curve of that size.
Status derEncodeEcPoint(size_t curveBits, ByteView xy, DerEcPointElement& element);

// The static text of the supported curve that an OID element names, or an empty one.
std::string_view derFindCurveOid(ByteView element);

// Whether `xy` has the size of a point on the supported curve with that OID.
bool derIsCurvePointSize(std::string_view curveOid, ByteView xy);

// X and Y inside an OCTET STRING element. Empty unless it holds 04 and an even count of at least 64 bytes.
ByteView derGetEcPoint(ByteView element);

}  // namespace vornik
