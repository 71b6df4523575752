#include "tool/der/oid.h"

#include <bit>
#include <charconv>
#include <optional>

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {
namespace {

// A number is written in groups of seven bits, and every group but the last is marked.
constexpr unsigned kGroupBits = 7;
constexpr uint8_t kGroupMask = 0x7F;
constexpr uint8_t kMoreGroups = 0x80;

// The first two numbers share one.
constexpr uint64_t kArcsPerRoot = 40;
constexpr uint64_t kLastRoot = 2;

// Takes a number and the separator behind it off the front of `text`.
std::optional<uint64_t> takeNumber(std::string_view& text) {
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{}) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  if (text.empty()) return number;
  if (text.size() == 1 || (text.front() != '.' && text.front() != ' ')) return std::nullopt;
  text.remove_prefix(1);
  return number;
}

void writeGroups(ByteWriter& out, uint64_t number) {
  const auto lastBit = static_cast<unsigned>(std::bit_width(number | 1)) - 1;
  for (unsigned shift = lastBit / kGroupBits * kGroupBits; shift > 0; shift -= kGroupBits) {
    out.u8(static_cast<uint8_t>(number >> shift) | kMoreGroups);
  }
  out.u8(number & kGroupMask);
}

uint64_t readGroups(ByteReader& in) {
  uint64_t number = 0;
  uint8_t group = 0;
  do {
    in.require(number <= UINT64_MAX >> kGroupBits);
    group = in.u8();
    number = number << kGroupBits | (group & kGroupMask);
  } while (group & kMoreGroups);
  return number;
}

ByteWriter& writeDecimal(ByteWriter& out, uint64_t number) {
  std::array<char, 20> digits{};
  const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  return out.bytes(asBytes({digits.data(), end}));
}

}  // namespace

bool derOidFromText(std::string_view text, OidBytes& oid) {
  const std::optional<uint64_t> root = takeNumber(text);
  const std::optional<uint64_t> arc = takeNumber(text);
  if (!root || !arc || *root > (UINT64_MAX - *arc) / kArcsPerRoot) return false;

  ByteArray<kMaxOidSize> storage{};
  ByteWriter out(storage);
  writeGroups(out, *root * kArcsPerRoot + *arc);
  while (!text.empty()) {
    const std::optional<uint64_t> number = takeNumber(text);
    if (!number) return false;
    writeGroups(out, *number);
  }
  return out.ok() && oid.assign(out.written()) == kOk;
}

bool derOidToText(ByteView oid, OidText& text) {
  ByteArray<kMaxOidTextLength> storage{};
  ByteWriter out(storage);
  ByteReader in(oid);
  const uint64_t first = readGroups(in);
  const uint64_t root = std::min(first / kArcsPerRoot, kLastRoot);
  writeDecimal(out, root).u8('.');
  writeDecimal(out, first - root * kArcsPerRoot);
  while (!in.empty() && out.ok()) writeDecimal(out.u8('.'), readGroups(in));
  if (!in.ok() || !out.ok()) return false;
  text = OidText(asText(out.written()));
  return true;
}

bool derOidEquals(ByteView oid, std::string_view text) {
  OidBytes expected;
  return derOidFromText(text, expected) && equalBytes(oid, expected);
}

}  // namespace vornik
