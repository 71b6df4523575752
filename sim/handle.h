// Owners for the Windows handles of the simulated world.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <system_error>

namespace sim {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

[[noreturn]] inline void throwWindowsError(const std::string& what, DWORD error = GetLastError()) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// Takes the result of a call that creates or opens `what`, and throws if the call failed.
inline Handle own(HANDLE handle, const char* what) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    throwWindowsError(what, error);
  }
  return Handle(handle);
}

}  // namespace sim
