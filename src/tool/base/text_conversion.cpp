// The half of text.h that needs the code pages of Windows.
#include <windows.h>

#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr size_t kMaxPiece = 64;
constexpr size_t kMaxWidePiece = 256;
constexpr size_t kMaxAnsiToUtf8 = 255;

constexpr int asCount(size_t size) { return static_cast<int>(std::min<size_t>(size, INT32_MAX)); }

template <class Char>
MutableBytes storageOf(std::span<Char> text) {
  return {reinterpret_cast<uint8_t*>(text.data()), text.size_bytes()};
}

// Windows reads a capacity of 0 as "measure", which is right only when there is no storage at all.
bool isTooSmall(MutableBytes out, size_t unit) { return out.data() != nullptr && out.size() < unit; }

size_t charLength(uint32_t codePage, ByteView text) {
  if (codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8)) {
    return std::max<size_t>(utf8DecodeChar(text), 1);
  }
  return text.size() > 1 && IsDBCSLeadByteEx(codePage, text.front()) ? 2 : 1;
}

// As many whole characters as fit in a piece.
ByteView firstPiece(uint32_t codePage, ByteView text) {
  size_t size = 0;
  while (size < text.size()) {
    const size_t longer = size + charLength(codePage, text.subspan(size));
    if (longer > kMaxPiece) break;
    size = longer;
  }
  return text.first(size);
}

}  // namespace

void toolCharUpper(char* text) { CharUpperA(text); }
void toolCharLower(char* text) { CharLowerA(text); }

size_t wideToMultiByte(uint32_t codePage, MutableBytes out, ByteView in) {
  if (in.size() < sizeof(wchar_t) || isTooSmall(out, 1)) return 0;
  return static_cast<size_t>(WideCharToMultiByte(
      codePage, 0, reinterpret_cast<const wchar_t*>(in.data()), asCount(in.size() / sizeof(wchar_t)),
      reinterpret_cast<char*>(out.data()), asCount(out.size()), nullptr, nullptr));
}

size_t multiByteToWide(uint32_t codePage, MutableBytes out, ByteView in) {
  if (in.empty() || isTooSmall(out, sizeof(wchar_t))) return 0;
  const int count = MultiByteToWideChar(codePage, 0, asText(in).data(), asCount(in.size()),
                                        reinterpret_cast<wchar_t*>(out.data()), asCount(out.size() / sizeof(wchar_t)));
  return static_cast<size_t>(count) * sizeof(wchar_t);
}

size_t convertViaWide(uint32_t targetCodePage, MutableBytes out, uint32_t sourceCodePage, ByteView in) {
  alignas(wchar_t) SecretArray<kMaxWidePiece> wide;  // the text may be a PIN
  size_t total = 0;
  while (!in.empty()) {
    const ByteView piece = firstPiece(sourceCodePage, in);
    const size_t wideSize = multiByteToWide(sourceCodePage, wide, piece);
    const MutableBytes room = out.data() ? out.subspan(total) : out;
    const size_t written = wideToMultiByte(targetCodePage, room, ByteView(wide).first(wideSize));
    if (written == 0) break;
    total += written;
    in = in.subspan(piece.size());
  }
  return total;
}

size_t convertText(TextConversion conversion, MutableBytes out, ByteView in) {
  switch (conversion) {
    case TextConversion::kUtf16ToUtf8: return wideToMultiByte(CP_UTF8, out, in);
    case TextConversion::kAnsiToUtf8: return convertViaWide(CP_UTF8, out, CP_ACP, in);
    case TextConversion::kUtf8ToUtf16: return multiByteToWide(CP_UTF8, out, in);
    case TextConversion::kAnsiToUtf16: return multiByteToWide(CP_ACP, out, in);
    case TextConversion::kUtf8ToAnsi: return convertViaWide(CP_ACP, out, CP_UTF8, in);
    case TextConversion::kUtf16ToAnsi: return wideToMultiByte(CP_ACP, out, in);
  }
  return 0;
}

size_t toolAnsiToUtf8(std::span<char> out, std::string_view in) {
  return convertText(TextConversion::kAnsiToUtf8, atMost(storageOf(out), kMaxAnsiToUtf8), asBytes(in));
}

size_t toolUtf8ToWide(std::span<wchar_t> out, std::string_view in) {
  return convertText(TextConversion::kUtf8ToUtf16, storageOf(out), asBytes(in)) / sizeof(wchar_t);
}

size_t toolWideToAnsi(std::span<char> out, std::wstring_view in) {
  const ByteView wide(reinterpret_cast<const uint8_t*>(in.data()), in.size() * sizeof(wchar_t));
  return convertText(TextConversion::kUtf16ToAnsi, storageOf(out), wide);
}

Vector<wchar_t> toolUtf8ToWideDup(const char* text) {
  const std::string_view whole = withTerminator(text);
  Vector<wchar_t> wide;
  if (wide.allocate(toolUtf8ToWide({}, whole)) != kOk || toolUtf8ToWide(wide, whole) == 0) return {};
  return wide;
}

}  // namespace vornik
