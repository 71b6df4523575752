#include "tool/der/ec_encoding.h"

#include "tool/base/table.h"
#include "tool/der/der_writer.h"

namespace vornik {
namespace {

struct NamedCurve {
  std::string_view oid;
  size_t bits;
};

constexpr NamedCurve kNamedCurves[] = {{kOidCurveP256, 256}, {kOidCurveP384, 384}, {kOidCurveP521, 521}};

constexpr size_t kMinPointSize = 2 * ecCoordinateSize(256);

}  // namespace

Status derEncodeOid(std::string_view text, DerOidElement& element) {
  OidBytes oid;
  if (!derOidFromText(text, oid)) return kErrInvalidArgument;
  ByteWriter out(element.storage());
  derPutOid(out, oid);
  return element.resize(out.size());
}

Status derEncodeEcPoint(size_t curveBits, ByteView xy, DerEcPointElement& element) {
  const size_t coordinateSize = ecCoordinateSize(curveBits);
  if (coordinateSize > kMaxEcCoordinateSize || xy.size() != 2 * coordinateSize) return kErrInvalidArgument;
  ByteWriter out(element.storage());
  const size_t content = derPutTagStart(out, kDerOctetString);
  derPutBytes(out.u8(kEcPointUncompressed), xy);
  derFixLength(out, content);
  return element.resize(out.size());
}

std::string_view derFindCurveOid(ByteView element) {
  DER_ITER oid;
  if (!derOpenBuffer(kDerOid, oid, element)) return {};
  for (const NamedCurve& curve : kNamedCurves) {
    if (derOidEquals(oid.content, curve.oid)) return curve.oid;
  }
  return {};
}

bool derIsCurvePointSize(std::string_view curveOid, ByteView xy) {
  const NamedCurve* const curve = findRow(kNamedCurves, curveOid, &NamedCurve::oid);
  return curve && xy.size() == 2 * ecCoordinateSize(curve->bits);
}

ByteView derGetEcPoint(ByteView element) {
  DER_ITER point;
  if (!derOpenBuffer(kDerOctetString, point, element)) return {};
  ByteReader in(point.content);
  in.require(in.u8() == kEcPointUncompressed);
  in.require(in.remaining() >= kMinPointSize && in.remaining() % 2 == 0);
  return in.rest();
}

}  // namespace vornik
