// Tells the person that the reader or the token is waiting for them: in a window, in a tray balloon or not at all, as
// "PinPadNotify", "TSNotify", "Silent" and the host process decide. A notice is withdrawn when it leaves scope.
#pragma once

#include "ostrel/ui/progress_window.h"
#include "pkcs11/token/token.h"

namespace vornik {

// The titles that the client service knows.
enum class BalloonTitle : int32_t {
  kEnterPin = 40071,
  kChangePin = 40073,
  kUnblockPin = 40075,
  kTouchToken = 40077,
};

// Shown only when `setting` asks for balloons: Balloon balloon(token, kPropPinPadNotify, BalloonTitle::kChangePin).
class Balloon {
 public:
  Balloon(const TOKEN_CONTEXT& token, const char* setting, BalloonTitle title);
  Balloon(const Balloon&) = delete;
  Balloon& operator=(const Balloon&) = delete;
  ~Balloon();

 private:
  CardSerial serial_;
  bool shown_;
};

enum class PinPadTask { kLogin, kChange };

class PinPadNotice {
 public:
  PinPadNotice(TOKEN_CONTEXT& token, ROLES role, PinPadTask task);

 private:
  ProgressWindow window_;
  Balloon balloon_;
};

// For an operation with a key that needs a touch on the token.
class TouchNotice {
 public:
  explicit TouchNotice(const TOKEN_CONTEXT& token);
  ~TouchNotice();

  // Says that the operation succeeded. The window then stays away for the next 30 seconds.
  void touched() { touched_ = true; }

 private:
  ProgressWindow window_;
  Balloon balloon_;
  bool usesWindow_ = false;
  bool touched_ = false;
};

}  // namespace vornik
