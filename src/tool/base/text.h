// Texts are UTF-8 inside the library. This file has what is done to them, and the conversions at the edges.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tool/base/bytes.h"
#include "tool/base/memory.h"
#include "tool/base/vector.h"

namespace vornik {

// The position of the first NUL, or the size when there is none.
size_t toolStrNLen(ByteView bytes);
inline std::string_view textBeforeNul(ByteView bytes) { return asText(bytes.first(toolStrNLen(bytes))); }
// 0 for null.
size_t toolWStrLen(const wchar_t* text);

// A text together with its terminator, for a conversion that is to give a terminated result.
inline std::string_view withTerminator(const char* text) { return {text, std::string_view(text).size() + 1}; }
inline std::wstring_view withTerminator(const wchar_t* text) { return {text, toolWStrLen(text) + 1}; }

std::string_view trimTrailingBlanks(std::string_view text);

// A terminated copy of at most `max` - 1 characters. Null for an empty text, for a `max` of 0, and without memory.
Owned<char> toolStrNDup(std::string_view text, size_t max);
inline Owned<char> toolStrDup(std::string_view text) { return toolStrNDup(text, text.size() + 1); }

// Orders two texts without regard to the case of ASCII letters: negative, 0 or positive.
int toolMemICmp(std::string_view a, std::string_view b);
inline bool equalIgnoringCase(std::string_view a, std::string_view b) { return toolMemICmp(a, b) == 0; }
bool containsIgnoringCase(std::string_view text, std::string_view part);

constexpr bool isDigit(int character) { return character >= '0' && character <= '9'; }

// Takes the next comma-separated token off `rest`. Empty tokens are skipped, so an empty result is the end.
std::string_view toolTokenize(std::string_view& rest);

// Change the case of a terminated text in place, by the rules of the ANSI code page.
void toolCharUpper(char* text);
void toolCharLower(char* text);

// The length of the sequence at the start of `bytes`, up to six bytes; 0 when it is cut short or malformed. Overlong
// forms and surrogates pass.
size_t utf8DecodeChar(ByteView bytes, uint32_t* codePoint = nullptr);
// Counts up to the first malformed sequence.
size_t utf8CountChars(ByteView bytes);
// 0 when the end, a malformed sequence or a NUL comes first.
uint32_t utf8CharAt(ByteView bytes, size_t index);

// (target << 8) | source, where 1 is UTF-8, 2 is UTF-16 and 3 is the ANSI code page.
enum class TextConversion {
  kUtf16ToUtf8 = 0x102,
  kAnsiToUtf8 = 0x103,
  kUtf8ToUtf16 = 0x201,
  kAnsiToUtf16 = 0x203,
  kUtf8ToAnsi = 0x301,
  kUtf16ToAnsi = 0x302,
};

// Every conversion gives the size of its result, and 0 when it fails or does not fit. Given no storage (`{}`) it
// only measures. None adds a terminator. These four count bytes on both sides.
size_t convertText(TextConversion conversion, MutableBytes out, ByteView in);
size_t wideToMultiByte(uint32_t codePage, MutableBytes out, ByteView in);
size_t multiByteToWide(uint32_t codePage, MutableBytes out, ByteView in);
// Works piece by piece, and gives what it had written when a piece failed.
size_t convertViaWide(uint32_t targetCodePage, MutableBytes out, uint32_t sourceCodePage, ByteView in);

// These count characters of the output. toolAnsiToUtf8 writes at most 255.
size_t toolAnsiToUtf8(std::span<char> out, std::string_view in);
size_t toolUtf8ToWide(std::span<wchar_t> out, std::string_view in);
size_t toolWideToAnsi(std::span<char> out, std::wstring_view in);

// A terminated UTF-16 copy; empty on failure.
Vector<wchar_t> toolUtf8ToWideDup(const char* text);

}  // namespace vornik
