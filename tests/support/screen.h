// The screen of the calling thread, and the person in front of it, who follows a script:
//
//   Screen screen;
//   screen.then(typeAndConfirm("1234"));  // for the first dialog that waits for an answer
//   screen.then(acknowledge());              // for the next
//   provider().sign(...);
//   EXPECT_EQ(screen.texts(), ...);
//
// A dialog that waits when the script has run out fails the test, and is cancelled.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace support {

// A dialog as it was when it closed.
struct SeenWindow {
  std::string caption;
  std::string text;  // the longest of its labels
  HWND owner;
};

class Screen {
 public:
  using Action = std::function<void(HWND dialog)>;

  Screen();
  ~Screen();

  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void then(Action action) { script_.push_back(std::move(action)); }

  const std::vector<SeenWindow>& windows() const { return windows_; }
  std::vector<std::string> texts() const;

 private:
  static LRESULT CALLBACK onWindowEvent(int event, WPARAM window, LPARAM details);
  static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD);
  void answer(HWND dialog);

  HHOOK hook_;
  UINT_PTR timer_;
  std::deque<Action> script_;
  HWND answered_ = nullptr;
  std::vector<SeenWindow> windows_;
};

// The keys go to whatever has the focus, through the dialog's own message loop.
Screen::Action typeAndPress(std::string text, WPARAM key);
inline Screen::Action typeAndConfirm(std::string text) { return typeAndPress(std::move(text), VK_RETURN); }
Screen::Action typeAndClick(std::string text, int button);
// Closes a message box.
Screen::Action acknowledge();

}  // namespace support
