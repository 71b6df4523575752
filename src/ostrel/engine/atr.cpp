#include "ostrel/engine/atr.h"

#include <string_view>

#include "tool/base/hex.h"
#include "tool/pcsc/slot.h"

namespace vornik {
namespace {

struct AtrPattern {
  ByteArray<kMaxAtrSize> reference{};
  ByteArray<kMaxAtrSize> mask{};
  size_t size = 0;

  bool matches(ByteView atr) const {
    return maskedCompare(ByteView(reference).first(size), ByteView(mask).first(size), atr);
  }
};

// ".." stands for any byte, which at the end may also be missing.
consteval AtrPattern pattern(std::string_view text) {
  AtrPattern result;
  for (size_t at = 0; at < text.size(); at += sizeof("3B"), ++result.size) {
    if (text[at] == '.') continue;
    result.reference[result.size] = hexByte(text[at], text[at + 1]);
    result.mask[result.size] = UINT8_MAX;
  }
  return result;
}

// Asks only for the bits that are set.
consteval AtrPattern setBitsOf(AtrPattern result) {
  result.mask = result.reference;
  return result;
}

constexpr AtrPattern kVirtualCard =
    pattern("3B FF 96 00 00 81 31 FE 43 80 31 80 65 B0 00 00 00 00 12 91 78 82 90 00 69");

constexpr AtrPattern kMdCards[] = {
    pattern("3B 7F .. 00 00 80 31 80 65 B0 .. .. .. .. 12 0F FE 82 90 00"),
    pattern("3B FF .. 00 00 81 31 .. 43 80 31 80 65 B0 .. .. .. .. 12 0F FE 82 90 00 .."),
    pattern("3B FF .. 00 00 81 31 .. 43 80 31 80 65 B0 .. .. .. .. 12 01 78 82 90 00 .."),
    pattern("3B 8F 80 01 80 31 80 65 B0 .. .. .. .. 12 0F FE 82 90 00 .."),
    pattern("3B 88 80 01 31 F3 5E 11 .. 87 95 .. .."),
    pattern("3B 7F .. 00 00 80 31 80 65 B0 .. .. .. .. 12 0F FD 82 90 00"),
    pattern("3B FF .. 00 00 81 31 .. 43 80 31 80 65 B0 .. .. .. .. 12 0F FD 82 90 00 .."),
    pattern("3B 8F 80 01 80 31 80 65 B0 .. .. .. .. 12 0F FD 82 90 00 .."),
    pattern("3B 88 80 01 32 F3 5E 11 .. 87 95 .. .."),
    pattern("3B 7F .. 00 00 80 31 80 65 B0 .. .. .. .. 12 02 F0 82 90 00"),
    pattern("3B FF .. 00 00 81 31 .. 43 80 31 80 65 B0 .. .. .. .. 12 02 F0 82 90 00 .."),
    pattern("3B 8F 80 01 80 31 80 65 B0 .. .. .. .. 12 02 F0 82 90 00 .."),
    pattern("3B FD 96 00 00 81 31 FE 43 80 31 80 65 B0 85 04 00 11 83 01 90 00 00"),
    kVirtualCard,
};

constexpr AtrPattern kStrevanCards[] = {
    pattern("3B 6E 00 00 80 31 80 66 B0 87 0C 01 6E 01 83 00 90 00"),
    pattern("3B 8E 80 01 80 31 80 66 B1 84 0C 01 6E 01 83 00 90 00 .."),
    pattern("3B 6E 00 00 80 31 80 66 B1 A1 11 01 A0 F6 83 00 90 00"),
    setBitsOf(pattern("3B EE 00 00 81 31 80 43 80 31 80 66 B1 A1 11 01 A0 F6 83 00 90 00 8F")),
    pattern("3B 6F 00 00 80 66 B0 07 01 01 07 .. .. .. .. .. .. 90 00"),
    pattern("3B 8F 80 01 80 66 B0 07 01 01 07 .. .. .. .. .. .. 90 00 .."),
    pattern("3B 68 00 00 80 66 B0 07 01 01 07 07"),
    pattern("3B 88 80 01 80 66 B0 07 01 01 07 .. .."),
};

// It ends in the text "Bexlor".
constexpr AtrPattern kNetCards[] = {pattern("3B .. .. 42 65 78 6C 6F 72")};

Status match(std::span<const AtrPattern> patterns, ByteView atr) {
  const bool found = std::ranges::any_of(patterns, [&](const AtrPattern& row) { return row.matches(atr); });
  return found ? kOk : CKR_TOKEN_NOT_RECOGNIZED;
}

}  // namespace

Status osr_atrMatch(ByteView atr) { return match(kMdCards, atr) == kOk ? kOk : osr_isStrevanAtr(atr); }
Status osr_isStrevanAtr(ByteView atr) { return match(kStrevanCards, atr); }
Status osrnet_atrMatch(ByteView atr) { return match(kNetCards, atr); }

bool osr_isVirtualCardAtr(ByteView atr) { return kVirtualCard.matches(atr); }

}  // namespace vornik
