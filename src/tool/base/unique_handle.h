// The owner of anything that Windows or a library hands out and wants back.
#pragma once

#include <utility>

namespace vornik {

// `kClose(value)` gives it back; a zero value is "none". For example: UniqueHandle<HKEY, RegCloseKey>.
template <class T, auto kClose>
class UniqueHandle {
 public:
  constexpr UniqueHandle() = default;
  constexpr explicit UniqueHandle(T value) : value_(value) {}
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != T{}; }

  // Closes what is held and gives the address for a call to fill.
  T* put() {
    reset();
    return &value_;
  }
  [[nodiscard]] T release() { return std::exchange(value_, T{}); }
  void reset(T value = T{}) {
    if (const T old = std::exchange(value_, value); old != T{}) kClose(old);
  }

 private:
  T value_{};
};

// A kernel object. Declared without windows.h, so that records which hold one do not need it.
void closeKernelHandle(void* handle);
using KernelHandle = UniqueHandle<void*, closeKernelHandle>;

}  // namespace vornik
