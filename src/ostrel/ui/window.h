// What the prompts' windows have in common: their owner, their texts and their state.
#pragma once

#include <windows.h>

#include "ostrel/ui/messages.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kUiModule{"osr_ui"};

// A window of the host that a prompt can belong to, or else the desktop. Null in a Java host.
HWND getOwnerWindow();
// The window that the caller has named for the token's prompts, if it has named one.
HWND promptOwner(TOKEN_CONTEXT& token);

// A message in the form that Windows takes.
class WideMessage {
 public:
  explicit WideMessage(const Message& message);
  const wchar_t* c_str() const { return chars_.data(); }

 private:
  std::array<wchar_t, kMaxMessage> chars_{};
};

// Returns when the person has closed the box.
void showPinError(HWND owner, const Message& message);

// For a dialog procedure: the state that its dialog was opened with. Null before WM_INITDIALOG.
template <class State>
State* dialogState(HWND dialog, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  return reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

}  // namespace vornik
