// The one cursor that builds bytes for the outside.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

// Writes into storage that the caller owns. Once something does not fit, nothing more is written but size() goes on
// counting; a writer without storage therefore measures (see Buffer::build).
class ByteWriter {
 public:
  constexpr ByteWriter() = default;
  constexpr explicit ByteWriter(MutableBytes storage) : storage_(storage) {}

  constexpr ByteWriter& u8(uint8_t value) { return bigEndian(value); }
  constexpr ByteWriter& u16be(uint16_t value) { return bigEndian(value); }
  constexpr ByteWriter& u32be(uint32_t value) { return bigEndian(value); }
  constexpr ByteWriter& u64be(uint64_t value) { return bigEndian(value); }
  constexpr ByteWriter& u16le(uint16_t value) { return bigEndian(__builtin_bswap16(value)); }
  constexpr ByteWriter& u32le(uint32_t value) { return bigEndian(__builtin_bswap32(value)); }
  constexpr ByteWriter& u64le(uint64_t value) { return bigEndian(__builtin_bswap64(value)); }

  constexpr ByteWriter& bytes(ByteView value) {
    if (const MutableBytes room = reserve(value.size()); !room.empty()) std::ranges::copy(value, room.begin());
    return *this;
  }

  // Last byte first: between CryptoAPI's numbers and everybody else's.
  constexpr ByteWriter& reversed(ByteView value) {
    if (const MutableBytes room = reserve(value.size()); !room.empty()) std::ranges::reverse_copy(value, room.begin());
    return *this;
  }

  constexpr ByteWriter& fill(uint8_t value, size_t count) {
    std::ranges::fill(reserve(count), value);
    return *this;
  }

  // The next `count` bytes, for the caller to fill; empty when they do not fit.
  constexpr MutableBytes reserve(size_t count) {
    const size_t start = size_;
    size_ = count > SIZE_MAX - size_ ? SIZE_MAX : size_ + count;
    return ok() ? storage_.subspan(start, count) : MutableBytes{};
  }

  constexpr size_t size() const { return size_; }
  // Empty when something did not fit.
  constexpr MutableBytes written() const { return ok() ? storage_.first(size_) : MutableBytes{}; }

  constexpr bool ok() const { return size_ <= storage_.size(); }
  constexpr Status status() const { return ok() ? kOk : kErrBufferTooSmall; }

 private:
  template <class Integer>
  constexpr ByteWriter& bigEndian(Integer value) {
    size_t shift = 8 * sizeof(Integer);
    for (uint8_t& byte : reserve(sizeof(Integer))) byte = static_cast<uint8_t>(value >> (shift -= 8));
    return *this;
  }

  MutableBytes storage_;
  size_t size_ = 0;
};

}  // namespace vornik
