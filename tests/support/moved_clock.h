// The clock of a module under test, moved on, for as long as the object lives:
//
//   const MovedClock later(library(), 16s);
//
// The module's ticks come from QueryPerformanceCounter. Only one offset holds at a time: the last one made.
#pragma once

#include <windows.h>

#include <chrono>

#include "tests/support/import_replacement.h"

namespace support {

class MovedClock {
 public:
  MovedClock(HMODULE module, std::chrono::milliseconds ahead)
      : replacement_(module, "QueryPerformanceCounter", &counter) {
    ahead_ = ahead.count();
  }

 private:
  static BOOL WINAPI counter(LARGE_INTEGER* now) {
    static auto* const real =
        realFunction<decltype(QueryPerformanceCounter)>("kernel32.dll", "QueryPerformanceCounter");
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const BOOL result = real(now);
    now->QuadPart += ahead_ * frequency.QuadPart / 1000;
    return result;
  }

  static inline int64_t ahead_ = 0;
  const ImportReplacement replacement_;
};

}  // namespace support
