// Watches what one module takes from the process heap, and refuses it an allocation on request.
#pragma once

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "tests/support/import_replacement.h"

namespace support {

// One at a time.
class ModuleHeap {
 public:
  explicit ModuleHeap(HMODULE module) : alloc_(module, "HeapAlloc", &allocate), free_(module, "HeapFree", &release) {
    blocks_ = 0;
    failAt(0);
  }

  // Blocks taken since the object was made, less those given back.
  static int blocks() { return blocks_; }

  // Fails the n-th allocation from now on, counted from 1. 0 fails none.
  static void failAt(int n) {
    countdown_ = n;
    failed_ = false;
  }
  static bool hasFailed() { return failed_; }

 private:
  static void* WINAPI allocate(HANDLE heap, DWORD flags, SIZE_T size) {
    static auto* const real = realFunction<decltype(HeapAlloc)>("kernel32.dll", "HeapAlloc");
    if (countdown_ > 0 && --countdown_ == 0) {
      failed_ = true;
      return nullptr;
    }
    ++blocks_;
    return real(heap, flags, size);
  }

  static BOOL WINAPI release(HANDLE heap, DWORD flags, void* block) {
    static auto* const real = realFunction<decltype(HeapFree)>("kernel32.dll", "HeapFree");
    --blocks_;
    return real(heap, flags, block);
  }

  static inline std::atomic<int> blocks_;
  static inline std::atomic<int> countdown_;
  static inline std::atomic<bool> failed_;
  ImportReplacement alloc_;
  ImportReplacement free_;
};

// The kernel handles that this process holds. Wine's GetProcessHandleCount answers 0, so they are tried one by one.
inline int openHandleCount() {
  constexpr uintptr_t kHandleStep = 4;
  constexpr uintptr_t kHighestHandle = 0x1000;
  int count = 0;
  DWORD flags = 0;
  for (uintptr_t value = kHandleStep; value <= kHighestHandle; value += kHandleStep) {
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// Runs `work` on a thread of its own and waits for its end. The thread is Windows' own: the runtime of std::thread
// makes an event for one of its mutexes the first time that two threads meet there, and keeps it, so a count of
// handles around std::thread now and then gains one that is nobody's leak.
template <typename Work>
void onWindowsThread(Work work) {
  const auto run = [](void* argument) -> DWORD {
    (*static_cast<Work*>(argument))();
    return 0;
  };
  const HANDLE thread = CreateThread(nullptr, 0, run, &work, 0, nullptr);
  if (thread == nullptr) throw std::runtime_error("CreateThread failed");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// The count once the handles above `baseline` have had up to two seconds to close. Wine lets go of some of its own, a
// finished thread's for one, a little later when the machine is busy; a handle that leaks is still there at the end.
inline int settledHandleCount(int baseline) {
  constexpr int kRounds = 40;
  constexpr DWORD kPauseMs = 50;
  int count = openHandleCount();
  for (int round = 0; round < kRounds && count > baseline; ++round) {
    Sleep(kPauseMs);
    count = openHandleCount();
  }
  return count;
}

}  // namespace support
