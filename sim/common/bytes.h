// Building byte strings and taking them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "sim/card.h"

namespace sim {

Bytes bytesOf(ByteView view);
Bytes bytesOf(std::string_view text);

// Pairs of hexadecimal digits; blanks between them are skipped.
Bytes fromHex(std::string_view text);

Bytes join(std::initializer_list<ByteView> pieces);
void append(Bytes& bytes, ByteView more);
Bytes reversed(ByteView bytes);

// `bytes`, cut or filled up to `size`.
Bytes paddedTo(ByteView bytes, size_t size, uint8_t filler = 0);
// `bytes` without the run of `filler` at its end.
ByteView withoutTrailing(ByteView bytes, uint8_t filler);

bool equal(ByteView left, ByteView right);
bool isAllZero(ByteView bytes);

// Unsigned numbers of up to eight bytes.
Bytes bigEndian(uint64_t value, size_t size);
Bytes littleEndian(uint64_t value, size_t size);
uint64_t fromBigEndian(ByteView bytes);
uint64_t fromLittleEndian(ByteView bytes);

// Reads a command's data from the front. Running past its end refuses the command as being of the wrong length.
class Cursor {
 public:
  explicit Cursor(ByteView bytes) : rest_(bytes) {}

  bool empty() const { return rest_.empty(); }
  size_t remaining() const { return rest_.size(); }

  uint8_t byte() { return take(1).front(); }
  ByteView take(size_t count);
  ByteView rest() { return take(remaining()); }

 private:
  ByteView rest_;
};

}  // namespace sim
