#include "sim/common/bytes.h"

#include <algorithm>
#include <string>

#include "sim/common/status.h"

namespace sim {

Bytes bytesOf(ByteView view) { return {view.begin(), view.end()}; }

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

Bytes fromHex(std::string_view text) {
  std::string digits(text);
  std::erase(digits, ' ');
  Bytes bytes;
  for (size_t at = 0; at < digits.size(); at += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

Bytes join(std::initializer_list<ByteView> pieces) {
  Bytes whole;
  for (const ByteView piece : pieces) append(whole, piece);
  return whole;
}

void append(Bytes& bytes, ByteView more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

Bytes reversed(ByteView bytes) { return {bytes.rbegin(), bytes.rend()}; }

Bytes paddedTo(ByteView bytes, size_t size, uint8_t filler) {
  Bytes padded = bytesOf(bytes);
  padded.resize(size, filler);
  return padded;
}

ByteView withoutTrailing(ByteView bytes, uint8_t filler) {
  while (!bytes.empty() && bytes.back() == filler) bytes = bytes.first(bytes.size() - 1);
  return bytes;
}

bool equal(ByteView left, ByteView right) { return std::ranges::equal(left, right); }

bool isAllZero(ByteView bytes) {
  return std::ranges::all_of(bytes, [](uint8_t byte) { return byte == 0; });
}

Bytes bigEndian(uint64_t value, size_t size) { return reversed(littleEndian(value, size)); }

Bytes littleEndian(uint64_t value, size_t size) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(value);
    value >>= 8;
  }
  return bytes;
}

uint64_t fromBigEndian(ByteView bytes) {
  uint64_t value = 0;
  for (const uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

uint64_t fromLittleEndian(ByteView bytes) { return fromBigEndian(reversed(bytes)); }

ByteView Cursor::take(size_t count) {
  require(count <= rest_.size(), sw::kWrongLength);
  const ByteView taken = rest_.first(count);
  rest_ = rest_.subspan(count);
  return taken;
}

}  // namespace sim
