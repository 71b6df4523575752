// The allocator, and the owner of a single record. Every block is zeroed before it goes back to the heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "tool/base/status.h"

namespace vornik {

inline constexpr size_t kMemAlignment = 16;

// `size` uninitialised bytes from the process heap. Null for a size of 0 or above INT32_MAX, and without memory.
[[nodiscard]] void* toolAlloc(size_t size);
// With `wipe`, the zeroing is one that the compiler may not remove. Null is ignored.
void toolFreeEx(void* block, bool wipe);
inline void toolFree(void* block) { toolFreeEx(block, false); }

// What the owners (Owned, Buffer, Vector) allocate through. Other code uses the owners.
[[nodiscard]] inline void* memAlloc(size_t size) { return toolAlloc(size); }
inline void memFree(void* block) { toolFree(block); }
inline void memFreeSecure(void* block) { toolFreeEx(block, true); }

// How often the heap has refused, on any thread.
size_t memRefusals();

// For a check that takes what it cannot read as 0, so that a lack of memory could turn its verdict either way. Gives
// that verdict, or kErrNoMemory when the heap refused meanwhile.
template <class Check>
Status unlessMemoryFails(Check check) {
  const size_t refusals = memRefusals();
  const Status verdict = check();
  return memRefusals() == refusals ? verdict : kErrNoMemory;
}

struct MemDelete {
  template <class T>
  void operator()(T* record) const {
    record->~T();
    memFree(record);
  }
};

template <class T>
using Owned = std::unique_ptr<T, MemDelete>;

// Null without memory.
template <class T, class... Args>
[[nodiscard]] Owned<T> makeOwned(Args&&... args) {
  static_assert(alignof(T) <= kMemAlignment);
  void* const block = memAlloc(sizeof(T));
  return Owned<T>(block ? new (block) T(std::forward<Args>(args)...) : nullptr);
}

// Process-wide state whose destructor never runs: when a process ends, its other threads have been stopped wherever
// they were. What must be released at unload is released by name, in DllMain. Declare it `constinit`.
template <class T>
class Immortal {
 public:
  constexpr Immortal() : value_() {}
  ~Immortal() {}  // a defaulted one would be deleted

  T& operator*() { return value_; }
  T* operator->() { return &value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace vornik
