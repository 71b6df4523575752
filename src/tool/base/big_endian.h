// Unsigned numbers of any length, most significant byte first, as cards and certificates hold them.
#pragma once

#include <bit>

#include "tool/base/bytes.h"

namespace vornik {

// Bytes beyond the fourth shift the first ones out.
constexpr uint32_t beBytesToUint(ByteView bytes) {
  uint32_t value = 0;
  for (const uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// What is left behind the leading zeros.
constexpr ByteView toolSkipLeadingZeros(ByteView bytes) {
  while (!bytes.empty() && bytes.front() == 0) bytes = bytes.subspan(1);
  return bytes;
}

// The bytes that the value needs: none for 0.
constexpr size_t toolU32SigBytes(uint32_t value) { return (std::bit_width(value) + 7) / 8; }

// 0 when the number does not fit in 32 bits.
constexpr uint32_t toolBytesToU32(ByteView bytes) {
  const ByteView significant = toolSkipLeadingZeros(bytes);
  return significant.size() > sizeof(uint32_t) ? 0 : beBytesToUint(significant);
}

// Fills `out`, which must be wide enough, with leading zeros and the value.
constexpr void toolU32ToBytes(MutableBytes out, uint32_t value) {
  for (auto byte = out.rbegin(); byte != out.rend(); ++byte, value >>= 8) *byte = static_cast<uint8_t>(value);
}

// Whether both numbers are present and equal, whatever their leading zeros.
constexpr bool toolCompareBigEndian(ByteView a, ByteView b) {
  return a.data() != nullptr && b.data() != nullptr && equalBytes(toolSkipLeadingZeros(a), toolSkipLeadingZeros(b));
}

}  // namespace vornik
