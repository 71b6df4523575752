// The small window that says what the reader or the token is waiting for.
#pragma once

#include <cstdint>

namespace vornik {

// Open from ShowProgressDialog until HideProgressDialog or the end of its scope, on the thread that opened it.
class ProgressWindow {
 public:
  ProgressWindow() = default;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow() { HideProgressDialog(); }

  // A window that cannot be opened is done without.
  void ShowProgressDialog(uintptr_t parent, const char* caption, const char* text);
  void HideProgressDialog();

 private:
  uintptr_t window_ = 0;
  uintptr_t previousCursor_ = 0;
};

}  // namespace vornik
