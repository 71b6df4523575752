// The one cursor over bytes that come from outside.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

// A read past the end fails the reader for good: it is empty from then on, and every read gives zero or nothing. So a
// record is taken apart field by field and judged once, and `while (!in.empty())` always ends:
//
//   ByteReader in(file);
//   record.id = in.u16be();
//   record.name = in.array<8>();
//   return in.status();
class ByteReader {
 public:
  // `failure` is what status() gives after a read past the end.
  constexpr explicit ByteReader(ByteView bytes, Status failure = kErrInvalidData) : rest_(bytes), failure_(failure) {}

  constexpr uint8_t u8() { return bigEndian<uint8_t>(); }
  constexpr uint16_t u16be() { return bigEndian<uint16_t>(); }
  constexpr uint32_t u32be() { return bigEndian<uint32_t>(); }
  constexpr uint64_t u64be() { return bigEndian<uint64_t>(); }
  constexpr uint16_t u16le() { return __builtin_bswap16(u16be()); }
  constexpr uint32_t u32le() { return __builtin_bswap32(u32be()); }
  constexpr uint64_t u64le() { return __builtin_bswap64(u64be()); }

  // A view of the next `count` bytes.
  constexpr ByteView bytes(size_t count) {
    if (count > rest_.size()) {
      fail();
      return {};
    }
    const ByteView taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }

  template <size_t N>
  constexpr ByteArray<N> array() {
    ByteArray<N> copy{};
    std::ranges::copy(bytes(N), copy.begin());
    return copy;
  }

  // Fills all of `out`, or leaves it as it was and fails.
  constexpr Status copyTo(MutableBytes out) {
    std::ranges::copy(bytes(out.size()), out.begin());
    return status();
  }

  constexpr void skip(size_t count) { bytes(count); }

  // For input that is long enough but wrong.
  constexpr void require(bool holds) {
    if (!holds) fail();
  }

  constexpr uint8_t peek() const { return rest_.empty() ? uint8_t{0} : rest_.front(); }
  constexpr ByteView rest() const { return rest_; }
  constexpr size_t remaining() const { return rest_.size(); }
  constexpr bool empty() const { return rest_.empty(); }

  constexpr bool ok() const { return !failed_; }
  constexpr Status status() const { return failed_ ? failure_ : kOk; }
  // As status(), but bytes left over are a failure too.
  constexpr Status finish() const { return empty() ? status() : failure_; }

 private:
  constexpr void fail() {
    failed_ = true;
    rest_ = {};
  }

  template <class Integer>
  constexpr Integer bigEndian() {
    uint64_t value = 0;
    for (const uint8_t byte : bytes(sizeof(Integer))) value = value << 8 | byte;
    return static_cast<Integer>(value);
  }

  ByteView rest_;
  Status failure_;
  bool failed_ = false;
};

}  // namespace vornik
