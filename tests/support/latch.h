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

 private:
  std::atomic<size_t> missing_;
  const sim::Handle open_ = sim::own(CreateEventA(nullptr, TRUE, FALSE, nullptr), "an event");
};

}  // namespace support
