// The half of text.h that calls nothing of Windows. text_conversion.cpp has the other.
#include "tool/base/text.h"

#include <bit>

#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr int kMaxUtf8Length = 6;
constexpr int kContinuationBits = 6;

constexpr int lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<uint8_t>(c); }

// The bits of a UTF-8 byte that follow its leading ones and their closing zero.
constexpr uint32_t payloadOf(uint8_t byte) { return byte & (0x7FU >> std::countl_one(byte)); }

}  // namespace

size_t toolStrNLen(ByteView bytes) { return static_cast<size_t>(std::ranges::find(bytes, 0) - bytes.begin()); }

size_t toolWStrLen(const wchar_t* text) { return text ? std::wstring_view(text).size() : 0; }

std::string_view trimTrailingBlanks(std::string_view text) {
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

Owned<char> toolStrNDup(std::string_view text, size_t max) {
  if (text.empty() || max == 0) return nullptr;
  const std::string_view kept = text.substr(0, max - 1);
  Owned<char> copy(static_cast<char*>(memAlloc(kept.size() + 1)));
  if (copy) *std::ranges::copy(kept, copy.get()).out = '\0';
  return copy;
}

int toolMemICmp(std::string_view a, std::string_view b) {
  const auto [inA, inB] = std::ranges::mismatch(a, b, {}, lowerAscii, lowerAscii);
  const int nextOfA = inA == a.end() ? -1 : lowerAscii(*inA);
  const int nextOfB = inB == b.end() ? -1 : lowerAscii(*inB);
  return nextOfA - nextOfB;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  return part.empty() || !std::ranges::search(text, part, {}, lowerAscii, lowerAscii).empty();
}

std::string_view toolTokenize(std::string_view& rest) {
  while (rest.starts_with(',')) rest.remove_prefix(1);
  const std::string_view token = rest.substr(0, rest.find(','));
  rest.remove_prefix(token.size());
  return token;
}

size_t utf8DecodeChar(ByteView bytes, uint32_t* codePoint) {
  ByteReader in(bytes);
  const uint8_t lead = in.u8();
  const int leadingOnes = std::countl_one(lead);
  in.require(leadingOnes != 1 && leadingOnes <= kMaxUtf8Length);

  uint32_t value = payloadOf(lead);
  for (int i = 1; i < leadingOnes; ++i) {
    const uint8_t continuation = in.u8();
    in.require(std::countl_one(continuation) == 1);
    value = value << kContinuationBits | payloadOf(continuation);
  }
  if (!in.ok()) return 0;
  if (codePoint) *codePoint = value;
  return bytes.size() - in.remaining();
}

size_t utf8CountChars(ByteView bytes) {
  size_t count = 0;
  while (const size_t length = utf8DecodeChar(bytes)) {
    bytes = bytes.subspan(length);
    ++count;
  }
  return count;
}

uint32_t utf8CharAt(ByteView bytes, size_t index) {
  uint32_t codePoint = 0;
  while (const size_t length = utf8DecodeChar(bytes, &codePoint)) {
    if (codePoint == 0 || index-- == 0) return codePoint;
    bytes = bytes.subspan(length);
  }
  return 0;
}

}  // namespace vornik
