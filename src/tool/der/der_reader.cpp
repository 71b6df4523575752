#include "tool/der/der_reader.h"

#include "tool/base/big_endian.h"

namespace vornik {
namespace {

constexpr size_t kMaxLengthBytes = 4;
constexpr size_t kMaxIndefiniteDepth = 32;
constexpr ByteArray<2> kEndOfContents{0x00, 0x00};

struct Header {
  uint8_t tag = 0;
  bool indefinite = false;
  size_t length = 0;
};

Header readHeader(ByteReader& in) {
  const uint8_t tag = in.u8();
  const uint8_t first = in.u8();
  if (first < kDerLongLength) return {.tag = tag, .length = first};
  const size_t count = first - kDerLongLength;
  in.require(count <= kMaxLengthBytes);
  return {.tag = tag, .indefinite = count == 0, .length = beBytesToUint(in.bytes(count))};
}

// Finding the end at once means that no cursor ever lacks one. Nesting is counted, so it costs no stack.
ByteView readIndefiniteContent(ByteReader& in) {
  const ByteView start = in.rest();
  for (size_t depth = 1; depth > 0 && in.ok();) {
    if (startsWith(in.rest(), kEndOfContents)) {
      in.skip(kEndOfContents.size());
      --depth;
    } else if (const Header header = readHeader(in); header.indefinite) {
      in.require(++depth <= kMaxIndefiniteDepth);
    } else {
      in.skip(header.length);
    }
  }
  return in.ok() ? start.first(start.size() - in.remaining() - kEndOfContents.size()) : ByteView{};
}

size_t offsetIn(ByteView whole, ByteView part) { return static_cast<size_t>(part.data() - whole.data()); }

}  // namespace

bool derOpen(uint8_t tag, DER_ITER& element, ByteView& from) {
  ByteReader in(from);
  const Header header = readHeader(in);
  in.require(tag == kDerAnyTag || header.tag == tag);
  const ByteView content = header.indefinite ? readIndefiniteContent(in) : in.bytes(header.length);
  if (!in.ok()) {
    element = {};
    return false;
  }
  element = {header.tag, from.first(from.size() - in.remaining()), content, content};
  from = in.rest();
  return true;
}

size_t derPosition(const DER_ITER& list, ByteView whole) { return offsetIn(whole, list.rest); }

bool derSeek(DER_ITER& list, ByteView whole, size_t position) {
  if (position == 0) return true;
  const size_t start = offsetIn(whole, list.content);
  if (position < start || position - start >= list.content.size()) return false;
  list.rest = list.content.subspan(position - start);
  return true;
}

}  // namespace vornik
