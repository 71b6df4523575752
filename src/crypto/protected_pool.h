// The page-locked pool from which protected buffers come, and the lock that guards both.
#pragma once

#include <cstddef>

namespace vornik {

// At process attach, and at the unloading of the library, which wipes and releases any chunk that is left.
void protMemInit();
void protMemFinal();

void protMemLock();
void protMemUnlock();

class [[nodiscard]] ProtMemGuard {
 public:
  ProtMemGuard() { protMemLock(); }
  ProtMemGuard(const ProtMemGuard&) = delete;
  ProtMemGuard& operator=(const ProtMemGuard&) = delete;
  ~ProtMemGuard() { protMemUnlock(); }
};

// Both need the lock. The block is aligned to 4 bytes; null when no pages can be had or locked.
[[nodiscard]] void* protMemPoolAlloc(size_t size);
// A chunk whose last block goes is wiped and given back to Windows.
void protMemPoolFree(void* block);

}  // namespace vornik
