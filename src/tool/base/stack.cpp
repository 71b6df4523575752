#include "tool/base/stack.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "tool/base/bytes.h"

namespace vornik {
namespace {

// The deepest call, the import of a key, takes about 70 KiB.
constexpr size_t kMostUsed = 96 << 10;
constexpr size_t kRoomForWiping = 256;

// Windows commits a stack's pages as they are first touched, so nothing has ever been below this.
uintptr_t lowestCommittedAddress() {
  uintptr_t limit = 0;  // GCC's bounds check refuses NtCurrentTeb()
  asm volatile("movq %%gs:%c1, %0" : "=r"(limit) : "i"(offsetof(NT_TIB, StackLimit)));
  return limit;
}

}  // namespace

void wipeUsedStack() {
  const size_t committed = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - lowestCommittedAddress();
  if (committed <= kRoomForWiping) return;
  const size_t size = std::min(committed - kRoomForWiping, kMostUsed);
  memSecureZero(__builtin_alloca(size), size);
}

}  // namespace vornik
