/*
 * Picks the window that a prompt belongs to and shows the PIN error box. promptOwner prefers the
 * window stored for the token. Without one, getOwnerWindow tries this process's main window, the
 * thread's active window, the foreground window if it is ours, and last the desktop.
 */
#include "ostrel/ui/window.h"

#include "tool/base/system.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

bool isOfThisProcess(HWND window) {
  DWORD process = 0;
  return window && GetWindowThreadProcessId(window, &process) != 0 && process == GetCurrentProcessId();
}

bool hasStyle(HWND window, LONG_PTR style) { return (GetWindowLongPtrW(window, GWL_STYLE) & style) != 0; }

bool isVisibleHere(HWND window) { return isOfThisProcess(window) && hasStyle(window, WS_VISIBLE); }

BOOL CALLBACK takeFirstVisible(HWND window, LPARAM found) {
  // FALSE ends the enumeration and makes EnumWindows itself return FALSE, so findMainWindow goes
  // by the handle and not by that result.
  if (!isVisibleHere(window) || hasStyle(window, WS_CHILD)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

HWND findMainWindow() {
  HWND window = nullptr;
  EnumWindows(takeFirstVisible, reinterpret_cast<LPARAM>(&window));
  while (window && isVisibleHere(GetParent(window))) window = GetParent(window);
  return window;
}

}  // namespace

HWND getOwnerWindow() {
  if (equalIgnoringCase(hostExecutableName(), "java.exe")) return nullptr;
  if (HWND main = findMainWindow()) return main;
  // Needs no process check, unlike the foreground window: it belongs to the calling thread's own
  // message queue.
  if (HWND active = GetActiveWindow()) return active;
  if (HWND foreground = GetForegroundWindow(); isOfThisProcess(foreground)) return foreground;
  return GetDesktopWindow();
}

HWND promptOwner(TOKEN_CONTEXT& token) {
  const uintptr_t parent = getTokenFromContext(token).parentWindow;
  return parent == kNoParentWindow ? getOwnerWindow() : reinterpret_cast<HWND>(parent);
}

WideMessage::WideMessage(const Message& message) { toolUtf8ToWide(chars_, withTerminator(message.c_str())); }

void showPinError(HWND owner, const Message& message) {
  const int ret = MessageBoxW(owner, WideMessage(message).c_str(), L"PIN Error", MB_ICONWARNING);
  kTrace.dec("ret", ret).message("MessageBoxW");
}

}  // namespace vornik
