// Hexadecimal text, and the masked comparison by which ATRs are matched.
#pragma once

#include <span>
#include <string_view>

#include "tool/base/bytes.h"

namespace vornik {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The byte of two upper-case digits, for constants that are written as text.
consteval uint8_t hexByte(char high, char low) {
  return static_cast<uint8_t>(kHexDigits.find(high) << 4 | kHexDigits.find(low));
}

// Writes two upper-case digits per byte and no terminator; CKR_BUFFER_TOO_SMALL when they do not fit.
Status hexEncode(ByteView bytes, std::span<char> out);

// Reads "0AFF", "0A ff" or "0x0A 0xff": the first byte sets the style for all. Gives the number of bytes in `count`;
// without storage it only counts. kErrInvalidData for any other text, kErrBufferTooSmall when the bytes do not fit.
Status hexDecode(std::string_view text, MutableBytes out, size_t& count);

// Whether `value` equals `pattern` in the bits of `mask`, which is as long as the pattern. The value may leave out
// trailing bytes whose mask is zero, but never the first byte.
bool maskedCompare(ByteView pattern, ByteView mask, ByteView value);

}  // namespace vornik
