#include "tool/base/hex.h"

#include <charconv>
#include <optional>

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {
namespace {

constexpr std::string_view kPrefix = "0x";
constexpr size_t kDigitsPerByte = 2;

std::optional<uint8_t> parseByte(std::string_view digits) {
  const char* const end = digits.data() + digits.size();
  uint8_t value = 0;
  if (digits.empty() || std::from_chars(digits.data(), end, value, 16).ptr != end) return {};
  return value;
}

Status decodeInto(std::string_view text, ByteWriter& out) {
  const std::string_view prefix = text.starts_with(kPrefix) ? kPrefix : "";
  const size_t firstEnd = prefix.size() + kDigitsPerByte;
  const bool separated = text.size() > firstEnd && text[firstEnd] == ' ';

  ByteReader in(asBytes(text));
  while (!in.empty()) {
    in.require(asText(in.bytes(prefix.size())) == prefix);
    const std::optional<uint8_t> byte = parseByte(asText(in.bytes(kDigitsPerByte)));
    if (!byte) return kErrInvalidData;
    out.u8(*byte);
    if (separated && !in.empty()) in.require(in.u8() == ' ');
  }
  return in.status();
}

}  // namespace

Status hexEncode(ByteView bytes, std::span<char> out) {
  if (out.size() / kDigitsPerByte < bytes.size()) return CKR_BUFFER_TOO_SMALL;
  auto next = out.begin();
  for (const uint8_t byte : bytes) {
    *next++ = kHexDigits[byte >> 4];
    *next++ = kHexDigits[byte & 0x0F];
  }
  return kOk;
}

Status hexDecode(std::string_view text, MutableBytes out, size_t& count) {
  ByteWriter measure;
  TRY(decodeInto(text, measure));
  if (out.data() != nullptr) {
    if (measure.size() > out.size()) return kErrBufferTooSmall;
    ByteWriter writer(out);
    TRY(decodeInto(text, writer));
  }
  count = measure.size();
  return kOk;
}

bool maskedCompare(ByteView pattern, ByteView mask, ByteView value) {
  if (mask.size() != pattern.size() || value.size() > pattern.size()) return false;
  if (value.empty()) return pattern.empty();
  for (size_t i = 0; i < value.size(); ++i) {
    if (((value[i] ^ pattern[i]) & mask[i]) != 0) return false;
  }
  return allBytesAre(mask.subspan(value.size()), 0);
}

}  // namespace vornik
