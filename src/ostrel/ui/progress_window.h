// The small window that says what the reader or the token is waiting for.
#pragma once

#include "ostrel/ui/messages.h"

struct HWND__;
struct HICON__;

namespace vornik {

// The window belongs to the thread that shows it, and goes with this record at the latest.
struct ProgressWindow {
  ProgressWindow() = default;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow();

  HWND__* dialog = nullptr;
  HICON__* previousCursor = nullptr;
  Message caption;
  Message text;
};

// A window that cannot be opened is done without.
void ShowProgressDialog(ProgressWindow& window, HWND__* parent, std::string_view caption, std::string_view text);
void HideProgressDialog(ProgressWindow& window);

// Asks for a touch on the token, unless such a window was hidden with `remember` in the last 30 seconds.
void ShowTSProgress(ProgressWindow& window);
void HideTSProgress(ProgressWindow& window, bool remember);

}  // namespace vornik
