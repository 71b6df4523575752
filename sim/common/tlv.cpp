#include "sim/common/tlv.h"

#include <algorithm>

#include "sim/common/bytes.h"
#include "sim/common/status.h"

namespace sim {
namespace {

constexpr uint8_t kTagContinues = 0x1F;
constexpr uint8_t kLongLength = 0x80;

ByteView take(Cursor& cursor, size_t count) {
  require(count <= cursor.remaining(), sw::kWrongData);
  return cursor.take(count);
}

Tag readTag(Cursor& cursor) {
  const uint8_t first = cursor.byte();
  if ((first & kTagContinues) != kTagContinues) return first;
  return static_cast<Tag>(first << 8 | take(cursor, 1).front());
}

size_t readLength(Cursor& cursor) {
  const uint8_t first = take(cursor, 1).front();
  if (first < kLongLength) return first;
  const size_t size = first - kLongLength;
  require(size == 1 || size == 2, sw::kWrongData);
  return fromBigEndian(take(cursor, size));
}

Bytes shortestBigEndian(size_t value) { return bigEndian(value, value > UINT8_MAX ? 2 : 1); }

Bytes encodeLength(size_t length) {
  const Bytes number = shortestBigEndian(length);
  return length < kLongLength ? number : join({bigEndian(kLongLength + number.size(), 1), number});
}

}  // namespace

Bytes tlv(Tag tag, ByteView value) { return join({shortestBigEndian(tag), encodeLength(value.size()), value}); }

Bytes tlvByte(Tag tag, uint8_t value) { return tlv(tag, Bytes{value}); }

TlvList::TlvList(ByteView bytes) {
  for (Cursor cursor(bytes); !cursor.empty();) {
    const Tag tag = readTag(cursor);
    objects_.push_back({tag, take(cursor, readLength(cursor))});
  }
}

std::optional<ByteView> TlvList::find(Tag tag) const {
  const auto object = std::ranges::find(objects_, tag, &Object::tag);
  if (object == objects_.end()) return std::nullopt;
  return object->value;
}

ByteView TlvList::value(Tag tag) const { return valueOrRefuse(find(tag), sw::kWrongData); }

ByteView TlvList::value(Tag tag, size_t size) const {
  const ByteView found = value(tag);
  require(found.size() == size, sw::kWrongData);
  return found;
}

uint16_t TlvList::word(Tag tag) const { return static_cast<uint16_t>(fromBigEndian(value(tag, 2))); }

}  // namespace sim
