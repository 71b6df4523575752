// The owner of a run of bytes on the heap.
#pragma once

#include <utility>

#include "tool/base/byte_writer.h"
#include "tool/base/bytes.h"

namespace vornik {

// Wiped whenever it lets go of a block, so it may hold a PIN or a key for the length of a call. An operation that
// fails gives kErrNoMemory and leaves the contents as they were.
class Buffer {
 public:
  constexpr Buffer() = default;
  Buffer(Buffer&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}
  Buffer& operator=(Buffer&& other) noexcept;
  ~Buffer() { clear(); }

  // Replaces the contents with `size` zero bytes.
  Status allocate(size_t size);
  // `bytes` may lie inside this buffer.
  Status assign(ByteView bytes);
  Status append(ByteView bytes);
  // Keeps the common part; new bytes are zero.
  Status resize(size_t size);
  // Drops and wipes what lies behind the first `size` bytes. Cannot fail.
  void truncate(size_t size);
  void clear();

  // Replaces the contents with what `write(ByteWriter&)` writes. It is called twice: to measure, then to fill.
  template <class Write>
  Status build(Write write) {
    ByteWriter measure;
    write(measure);
    Buffer built;
    TRY(built.allocate(measure.size()));
    ByteWriter out(built);
    write(out);
    TRY(out.status());
    *this = std::move(built);
    return kOk;
  }

  ByteView view() const { return bytes_; }
  MutableBytes span() { return bytes_; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint8_t& operator[](size_t index) { return bytes_[index]; }
  uint8_t operator[](size_t index) const { return bytes_[index]; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }

 private:
  MutableBytes bytes_;
};

}  // namespace vornik
