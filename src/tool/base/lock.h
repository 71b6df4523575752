// A critical section and the guard that holds it.
#pragma once

#include <array>
#include <cstddef>

namespace vornik {

// Its owner may enter it again. A process-wide one is `constinit`, created at attach and destroyed at unload.
class CriticalSection {
 public:
  constexpr CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void create();
  void destroy();

  void enter();
  void leave();

 private:
  static constexpr size_t kNativeSize = 40;  // a CRITICAL_SECTION, without windows.h

  alignas(void*) std::array<std::byte, kNativeSize> native_{};
};

class [[nodiscard]] LockGuard {
 public:
  explicit LockGuard(CriticalSection& section) : section_(section) { section_.enter(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() { section_.leave(); }

 private:
  CriticalSection& section_;
};

}  // namespace vornik
