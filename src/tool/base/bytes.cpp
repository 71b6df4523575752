#include "tool/base/bytes.h"

#include <cstring>

namespace vornik {

bool equalInConstantTime(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  unsigned difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= a[i] ^ b[i];
    asm volatile("" : "+r"(difference));  // hides the value, so that the loop cannot be ended early
  }
  return difference == 0;
}

Status copyBytes(ByteView from, MutableBytes to) {
  if (from.size() > to.size()) return kErrBufferTooSmall;
  if (!from.empty()) std::memmove(to.data(), from.data(), from.size());
  return kOk;
}

void copyPadded(ByteView from, MutableBytes to, uint8_t pad) {
  const ByteView kept = atMost(from, to.size());
  ignoreStatus(copyBytes(kept, to));
  std::ranges::fill(to.subspan(kept.size()), pad);
}

void* memSecureZero(void* buffer, size_t size) {
  if (size == 0) return buffer;
  std::memset(buffer, 0, size);
  asm volatile("" : : "r"(buffer) : "memory");  // the compiler must assume that the zeros are read
  return buffer;
}

}  // namespace vornik
