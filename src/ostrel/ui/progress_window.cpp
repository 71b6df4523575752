#include "ostrel/ui/progress_window.h"

#include <atomic>

#include "ostrel/ui/dialog_ids.h"
#include "ostrel/ui/window.h"
#include "tool/base/clock.h"
#include "tool/base/module.h"

namespace vornik {
namespace {

constexpr UINT kRereadText = WM_USER + 1;

constexpr int64_t kTouchQuietMs = 30000;
constinit std::atomic<int64_t> lastTouchMs = -kTouchQuietMs - 1;

INT_PTR CALLBACK progressProcedure(HWND dialog, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  const auto* const window = dialogState<ProgressWindow>(dialog, message, lParam);
  if (!window || (message != WM_INITDIALOG && message != kRereadText)) return FALSE;
  SetWindowTextW(dialog, WideMessage(window->caption).c_str());
  SetDlgItemTextW(dialog, IDC_PROGRESS_TEXT, WideMessage(window->text).c_str());
  return TRUE;
}

}  // namespace

ProgressWindow::~ProgressWindow() { HideProgressDialog(*this); }

void ShowProgressDialog(ProgressWindow& window, HWND parent, std::string_view caption, std::string_view text) {
  HideProgressDialog(window);
  window.caption = Message(caption);
  window.text = Message(text);
  window.dialog =
      CreateDialogParamW(moduleInstance(), L"PROG_DLG", parent, progressProcedure, reinterpret_cast<LPARAM>(&window));
  if (!window.dialog) return;
  // The thread is about to wait for the reader, and will serve no messages until the window goes.
  RedrawWindow(window.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  window.previousCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void HideProgressDialog(ProgressWindow& window) {
  if (!window.dialog) return;
  DestroyWindow(std::exchange(window.dialog, nullptr));
  SetCursor(window.previousCursor);
}

void ShowTSProgress(ProgressWindow& window) {
  HWND owner = getOwnerWindow();
  const int64_t now = toolTickMs();
  const int64_t last = lastTouchMs;
  const TraceScope trace(kUiModule);
  trace.handle("hWndParent", owner).dec("currentTickes", now).dec("g_dwLastTS", last);
  trace.run([&] {
    if (now - last <= kTouchQuietMs) return;
    ShowProgressDialog(window, owner, "Touch Sense Device", "Touch the token to complete the operation.");
  });
}

void HideTSProgress(ProgressWindow& window, bool remember) {
  if (remember) lastTouchMs = toolTickMs();
  HideProgressDialog(window);
}

}  // namespace vornik
