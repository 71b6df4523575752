#include "tool/base/buffer.h"

#include "tool/base/memory.h"

namespace vornik {

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  const MutableBytes taken = std::exchange(other.bytes_, {});
  clear();
  bytes_ = taken;
  return *this;
}

Status Buffer::allocate(size_t size) {
  auto* const block = static_cast<uint8_t*>(memAlloc(size));
  if (!block && size != 0) return kErrNoMemory;
  clear();
  bytes_ = {block, size};
  std::ranges::fill(bytes_, uint8_t{0});
  return kOk;
}

Status Buffer::assign(ByteView bytes) {
  return build([&](ByteWriter& out) { out.bytes(bytes); });
}

Status Buffer::append(ByteView bytes) {
  return build([&](ByteWriter& out) { out.bytes(bytes_).bytes(bytes); });
}

Status Buffer::resize(size_t size) {
  if (size > bytes_.size()) return build([&](ByteWriter& out) { out.bytes(bytes_).fill(0, size - bytes_.size()); });
  truncate(size);
  return kOk;
}

void Buffer::truncate(size_t size) {
  if (size >= bytes_.size()) return;
  memSecureZero(&bytes_[size], bytes_.size() - size);
  bytes_ = bytes_.first(size);
}

void Buffer::clear() { memFreeSecure(std::exchange(bytes_, {}).data()); }

}  // namespace vornik
