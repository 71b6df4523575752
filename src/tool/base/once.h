// Work that is done on first use, once in the life of the process. Declare both kinds `constinit`.
#pragma once

#include <atomic>
#include <type_traits>

#include "tool/base/clock.h"

namespace vornik {

class Once {
 public:
  // The first caller runs `work`; the others sleep until it has finished. `work` must not come back here.
  template <class Work>
  void run(Work work) {
    if (done()) return;
    if (State expected = State::kFresh; state_.compare_exchange_strong(expected, State::kRunning)) {
      work();
      state_ = State::kDone;
    }
    while (!done()) toolSleepMs(1);
  }

  bool done() const { return state_ == State::kDone; }

 private:
  enum class State { kFresh, kRunning, kDone };

  std::atomic<State> state_ = State::kFresh;
};

// An answer that is computed once and kept.
template <class T>
requires std::is_trivially_destructible_v<T>
class Lazy {
 public:
  template <class Compute>
  const T& get(Compute compute) {
    once_.run([&] { value_ = compute(); });
    return value_;
  }

  bool known() const { return once_.done(); }

 private:
  Once once_;
  T value_{};
};

}  // namespace vornik
