// Bytes travel as spans. This file has their types and the few things done to them whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "tool/base/status.h"

namespace vornik {

using ByteView = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;
template <size_t N>
using ByteArray = std::array<uint8_t, N>;

inline ByteView asBytes(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }
inline std::string_view asText(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The memory of a host value or of a record of the Windows interface. Never for bytes from a card or a file: those go
// through ByteReader.
template <class T>
requires std::is_trivially_copyable_v<T> ByteView bytesOf(const T& value) {
  return {reinterpret_cast<const uint8_t*>(&value), sizeof(T)};
}
template <class T>
requires std::is_trivially_copyable_v<T> MutableBytes mutableBytesOf(T& value) {
  return {reinterpret_cast<uint8_t*>(&value), sizeof(T)};
}

// The first `count` bytes, or all of them when there are fewer.
template <class Byte>
constexpr std::span<Byte> atMost(std::span<Byte> bytes, size_t count) {
  return bytes.first(std::min(count, bytes.size()));
}

constexpr bool equalBytes(ByteView a, ByteView b) { return std::ranges::equal(a, b); }
constexpr bool startsWith(ByteView bytes, ByteView prefix) { return equalBytes(atMost(bytes, prefix.size()), prefix); }
constexpr bool allBytesAre(ByteView bytes, uint8_t value) {
  return std::ranges::all_of(bytes, [value](uint8_t byte) { return byte == value; });
}

// For tags, MACs and secrets: the time taken depends on the lengths alone.
bool equalInConstantTime(ByteView a, ByteView b);

// Copies `from` to the start of `to`; the two may overlap. kErrBufferTooSmall, and nothing copied, when it does not
// fit.
Status copyBytes(ByteView from, MutableBytes to);

// Copies as much of `from` as fits and fills the rest of `to` with `pad`.
void copyPadded(ByteView from, MutableBytes to, uint8_t pad = 0);

// XORs `mask` into `bytes`, as far as both reach.
constexpr void xorBytes(MutableBytes bytes, ByteView mask) {
  for (size_t i = 0; i < std::min(bytes.size(), mask.size()); ++i) bytes[i] ^= mask[i];
}

// Turns little-endian key material into big-endian, and back.
constexpr void toolReverseBytes(MutableBytes bytes) { std::ranges::reverse(bytes); }

// Zeroes with stores that the compiler may not remove. Returns `buffer`.
void* memSecureZero(void* buffer, size_t size);

// Up to N bytes and their count, held in place.
template <size_t N>
class InlineBytes {
 public:
  // These give kErrBufferTooSmall, and change nothing, beyond N bytes.
  Status assign(ByteView bytes) {
    TRY(copyBytes(bytes, bytes_));
    size_ = bytes.size();
    return kOk;
  }
  Status append(ByteView bytes) {
    TRY(copyBytes(bytes, storage().subspan(size_)));
    size_ += bytes.size();
    return kOk;
  }
  // Keeps what the storage holds, so that a call can fill storage() and report its count afterwards.
  Status resize(size_t size) {
    if (size > N) return kErrBufferTooSmall;
    size_ = size;
    return kOk;
  }
  void clear() { *this = {}; }

  MutableBytes storage() { return bytes_; }
  ByteView view() const { return {data(), size_}; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

 private:
  ByteArray<N> bytes_{};
  size_t size_ = 0;
};

// A plain record that is wiped when it leaves scope.
template <class Record>
requires std::is_trivially_copyable_v<Record>
struct Wiped : Record {
  constexpr Wiped() : Record{} {}
  Wiped(const Wiped&) = default;
  Wiped& operator=(const Wiped&) = default;
  ~Wiped() { memSecureZero(static_cast<Record*>(this), sizeof(Record)); }
};

// PINs and keys on the stack: exactly N bytes, and up to N bytes.
template <size_t N>
using SecretArray = Wiped<ByteArray<N>>;
template <size_t N>
using SecretBytes = Wiped<InlineBytes<N>>;

}  // namespace vornik
