// In place of std::latch, whose waiters can sleep through the last arrival with this toolchain's thread library.
#pragma once

#include <windows.h>

#include <atomic>

#include "sim/handle.h"

namespace support {

class Latch {
 public:
  explicit Latch(size_t count) : missing_(count) {}

  void arrive() {
    if (--missing_ == 0) SetEvent(open_.get());
  }
  void wait() const { WaitForSingleObject(open_.get(), INFINITE); }

  void arriveAndWait() {
    arrive();
    wait();
  }

  // Waits as a thread with windows must, answering meanwhile what other threads send to them. A dialog whose owner is
  // another thread's window disables that owner as it opens and enables it as it closes, and waits for the answer.
  void waitAnsweringWindows() const {
    const HANDLE open = open_.get();
    for (;;) {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      const DWORD woken = MsgWaitForMultipleObjects(1, &open, FALSE, INFINITE, QS_SENDMESSAGE);
      if (woken == WAIT_OBJECT_0) return;
      if (woken != WAIT_OBJECT_0 + 1) return wait();
    }
  }

 private:
  std::atomic<size_t> missing_;
  const sim::Handle open_ = sim::own(CreateEventA(nullptr, TRUE, FALSE, nullptr), "an event");
};

}  // namespace support
