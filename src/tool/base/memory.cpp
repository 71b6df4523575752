#include "tool/base/memory.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "tool/base/bytes.h"

namespace vornik {
namespace {

// What stands before the caller's bytes: their length, padded so that they stay aligned.
struct alignas(kMemAlignment) MEM_BLOCK {
  uint8_t padding[kMemAlignment - sizeof(int32_t)];
  int32_t length;
};

constinit std::atomic<size_t> refusals = 0;

}  // namespace

void* toolAlloc(size_t size) {
  if (size == 0 || size > INT32_MAX) return nullptr;
  auto* const header = static_cast<MEM_BLOCK*>(HeapAlloc(GetProcessHeap(), 0, sizeof(MEM_BLOCK) + size));
  if (!header) {
    ++refusals;
    return nullptr;
  }
  header->length = static_cast<int32_t>(size);
  return header + 1;
}

size_t memRefusals() { return refusals; }

void toolFreeEx(void* block, bool wipe) {
  if (!block) return;
  MEM_BLOCK* const header = static_cast<MEM_BLOCK*>(block) - 1;
  const auto size = static_cast<size_t>(header->length);
  if (wipe) {
    memSecureZero(block, size);
  } else {
    std::memset(block, 0, size);
  }
  HeapFree(GetProcessHeap(), 0, header);
}

}  // namespace vornik
