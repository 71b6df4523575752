#include "tests/support/screen.h"

#include <gtest/gtest.h>

namespace support {
namespace {

constexpr UINT kLookEveryMs = 20;

thread_local Screen* screenOfThread = nullptr;
// The control that last took the focus. GetFocus would lose it whenever another test's window comes to the front.
thread_local HWND focused = nullptr;

std::string textOf(HWND window) {
  char text[512];
  return {text, static_cast<size_t>(GetWindowTextA(window, text, sizeof text))};
}

bool isOfClass(HWND window, std::string_view name) {
  char found[32];
  return std::string_view(found, GetClassNameA(window, found, sizeof found)) == name;
}

bool isDialog(HWND window) { return isOfClass(window, "#32770"); }

// Whether the label has room for all of its text.
bool fits(HWND label) {
  RECT room;
  GetClientRect(label, &room);
  RECT needed = room;
  HDC canvas = GetDC(label);
  SelectObject(canvas, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  DrawTextA(canvas, textOf(label).c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK);
  ReleaseDC(label, canvas);
  return needed.right <= room.right && needed.bottom <= room.bottom;
}

SeenWindow lookAt(HWND dialog) {
  SeenWindow seen{textOf(dialog), "", GetWindow(dialog, GW_OWNER)};
  for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
    const std::string text = textOf(control);
    if (!isOfClass(control, "Static") || text.size() <= seen.text.size()) continue;
    EXPECT_TRUE(fits(control)) << "clipped: " << text;
    seen.text = text;
  }
  return seen;
}

BOOL CALLBACK takeWaitingDialog(HWND window, LPARAM found) {
  if (!isDialog(window) || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

void type(const std::string& text) {
  for (const char character : text) PostMessageW(focused, WM_CHAR, character, 0);
}

void click(HWND dialog, int button) {
  HWND control = GetDlgItem(dialog, button);
  EXPECT_TRUE(IsWindowEnabled(control));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

}  // namespace

Screen::Screen()
    : hook_(SetWindowsHookExW(WH_CBT, onWindowEvent, nullptr, GetCurrentThreadId())),
      timer_(SetTimer(nullptr, 0, kLookEveryMs, onTimer)) {
  screenOfThread = this;
}

Screen::~Screen() {
  EXPECT_TRUE(script_.empty()) << "a dialog that was expected did not open";
  HWND open = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), takeWaitingDialog, reinterpret_cast<LPARAM>(&open));
  EXPECT_EQ(open, nullptr) << "still open: " << textOf(open);
  KillTimer(nullptr, timer_);
  UnhookWindowsHookEx(hook_);
  screenOfThread = nullptr;
}

std::vector<std::string> Screen::texts() const {
  std::vector<std::string> texts;
  for (const SeenWindow& window : windows_) texts.push_back(window.text);
  return texts;
}

LRESULT CALLBACK Screen::onWindowEvent(int event, WPARAM window, LPARAM details) {
  const auto subject = reinterpret_cast<HWND>(window);
  if (event == HCBT_SETFOCUS && isDialog(GetParent(subject))) focused = subject;
  if (event == HCBT_DESTROYWND && isDialog(subject)) {
    screenOfThread->windows_.push_back(lookAt(subject));
    screenOfThread->answered_ = nullptr;
  }
  return CallNextHookEx(nullptr, event, window, details);
}

// Only a modal dialog runs a message loop, so only such a one is ever found here.
void CALLBACK Screen::onTimer(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), takeWaitingDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog && screenOfThread && dialog != screenOfThread->answered_) screenOfThread->answer(dialog);
}

void Screen::answer(HWND dialog) {
  answered_ = dialog;
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected: " << lookAt(dialog).text;
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return;
  }
  const Action action = std::move(script_.front());
  script_.pop_front();
  action(dialog);
}

Screen::Action typeAndPress(std::string text, WPARAM key) {
  return [=](HWND) {
    type(text);
    PostMessageW(focused, WM_KEYDOWN, key, 0);
  };
}

Screen::Action typeAndClick(std::string text, int button) {
  return [=](HWND dialog) {
    type(text);
    click(dialog, button);
  };
}

Screen::Action acknowledge() {
  return [](HWND dialog) { click(dialog, IDOK); };
}

}  // namespace support
