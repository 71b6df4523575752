// The worker record of a thread that talks to the client service.
#pragma once

#include <atomic>
#include <cstdint>

#include "tool/base/list.h"
#include "tool/base/thread_data.h"
#include "tool/base/unique_handle.h"

namespace vornik {

// A thread ends under the loader's lock, where it must not wait for the module lock. So it only marks its record,
// and the records of ended threads are freed when a new one is made.
struct PkcsThread : LIST_NODE {
  uint32_t threadId = 0;
  KernelHandle semaphore;
  KernelHandle pipe;                           // of the request in progress
  KernelHandle transferDone;                   // the event of the thread's transfers, one at a time
  int64_t deadline = 0;                        // by which the request in progress ends its waits
  std::atomic<THREAD_DATA*> thread = nullptr;  // null once the thread has ended
};

// The calling thread's record, created and registered on first use. Null without memory.
PkcsThread* getPkcsThread();

// At the end of a thread.
void detachPkcsThread(THREAD_DATA& thread);

// At unload, once every thread has been detached.
void freePkcsThreads();

}  // namespace vornik
