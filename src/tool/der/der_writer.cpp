#include "tool/der/der_writer.h"

#include <bit>

#include "tool/base/big_endian.h"

namespace vornik {

void derPutUnsigned(ByteWriter& out, uint32_t value) {
  toolU32ToBytes(out.reserve(std::max<size_t>(toolU32SigBytes(value), 1)), value);
}

void derPutUnsignedSigned(ByteWriter& out, uint32_t value) {
  if (value != 0 && std::bit_width(value) % 8 == 0) out.u8(0);
  derPutUnsigned(out, value);
}

void derPutLength(ByteWriter& out, size_t length) {
  const auto value = static_cast<uint32_t>(length);
  if (value >= kDerLongLength) out.u8(static_cast<uint8_t>(kDerLongLength + toolU32SigBytes(value)));
  derPutUnsigned(out, value);
}

void derPutIntegerOne(ByteWriter& out) { out.u8(kDerInteger).u8(1).u8(1); }

void derPutOid(ByteWriter& out, ByteView oid) {
  derPutLength(out.u8(kDerOid), oid.size());
  derPutBytes(out, oid);
}

size_t derPutTagStart(ByteWriter& out, uint8_t tag) { return out.u8(tag).u8(0).size(); }

void derFixLength(ByteWriter& out, size_t contentStart) {
  const size_t length = out.size() - contentStart;
  ByteWriter lengthField;
  derPutLength(lengthField, length);
  const size_t shift = lengthField.size() - 1;
  out.reserve(shift);
  if (!out.ok()) return;

  const MutableBytes room = out.written().subspan(contentStart);
  std::shift_right(room.begin(), room.end(), static_cast<ptrdiff_t>(shift));
  ByteWriter placeholder(out.written().subspan(contentStart - 1));
  derPutLength(placeholder, length);
}

}  // namespace vornik
