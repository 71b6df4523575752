// The record that each calling thread gets, and the results that are remembered in it.
#pragma once

#include <array>
#include <cstdint>

#include "tool/base/list.h"
#include "tool/base/status.h"

namespace vornik {

struct TRACE_FILE;
struct ThreadProperties;
struct PkcsThread;

enum ThreadSlot : int {
  kThreadSlotCardError,   // the card engine's detail on its last failure
  kThreadSlotLastError,   // the raw code of the last Win32 or PC/SC call that failed
  kThreadSlotStatusWord,  // the last status word other than 9000
  kThreadSlotPinQuality,  // the bits of the last PIN quality check
  kThreadSlotCount,
};

// The three parts belong to higher layers, which release them in the clean-up given to threadDataInit.
struct THREAD_DATA : LIST_NODE {
  uint32_t threadId = 0;
  TRACE_FILE* traceFile = nullptr;
  ThreadProperties* properties = nullptr;
  PkcsThread* pkcsThread = nullptr;
  std::array<uint32_t, kThreadSlotCount> slots{};
  int64_t waitLeftMs = -1;  // what the entry call in progress may still spend waiting; -1 outside a call
};

using ThreadCleanup = void (*)(THREAD_DATA& thread);

// At process attach. kErrNoMemory when no thread-local slot is left: then no thread gets a record.
Status threadDataInit(ThreadCleanup cleanup);
// At the end of a thread: cleans up its record and frees it.
void threadDataDetach();
// At unload: does the same for every thread that still has a record, and frees the slot.
void threadDataFinal();

// The calling thread's record, created on first use; null without memory.
THREAD_DATA* getThreadData();
// Null when the thread has none yet. Neither function changes the thread's last Win32 error.
THREAD_DATA* findThreadData();

// Without a record, or for a slot that does not exist, nothing is stored and 0 is read.
void threadDataSetInt(ThreadSlot slot, uint32_t value);
uint32_t threadDataGetInt(ThreadSlot slot);
inline uint32_t threadDataGetLastError() { return threadDataGetInt(kThreadSlotLastError); }
inline void threadDataSetPinQuality(uint32_t bits) { threadDataSetInt(kThreadSlotPinQuality, bits); }

// Remember the raw code of a failed call and give our own code for it. 0 is not remembered and gives kOk.
Status setLastWin32Error(uint32_t code);
Status setLastSCardError(uint32_t code);

// For a call that has failed and left its reason in GetLastError(). Never kOk, even if it left none.
Status lastWin32Failure();

}  // namespace vornik
