#include "ostrel/ui/notices.h"

#include "ostrel/ui/window.h"
#include "pkcs11/token/token_service.h"
#include "property/property.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

// The values of "PinPadNotify" and "TSNotify". Any other shows nothing.
constexpr int32_t kNotifyByWindow = 0;
constexpr int32_t kNotifyByBalloon = 1;

bool wantsWindow(const char* setting) {
  return vkPropGetIntValue(setting) == kNotifyByWindow && vkPropGetIntValue(kPropSilent) == 0 &&
         !isSystemOrServiceProcess();
}

}  // namespace

Balloon::Balloon(const TOKEN_CONTEXT& token, const char* setting, BalloonTitle title)
    : serial_(token.serial), shown_(vkPropGetIntValue(setting) == kNotifyByBalloon) {
  if (shown_) ignoreStatus(setBalloonNotification(static_cast<int32_t>(title), serial_));
}

Balloon::~Balloon() {
  if (shown_) ignoreStatus(clearBalloonNotification(serial_));
}

PinPadNotice::PinPadNotice(TOKEN_CONTEXT& token, ROLES role, PinPadTask task)
    : balloon_(token, kPropPinPadNotify,
               task == PinPadTask::kChange ? BalloonTitle::kChangePin : BalloonTitle::kEnterPin) {
  if (!wantsWindow(kPropPinPadNotify)) return;
  const bool change = task == PinPadTask::kChange;
  ShowProgressDialog(window_, promptOwner(token), change ? "Use PIN Pad to Change PIN" : "Use PIN Pad to Logon",
                     getMessageForPinpad(token, role, change).view());
}

TouchNotice::TouchNotice(const TOKEN_CONTEXT& token)
    : balloon_(token, kPropTSNotify, BalloonTitle::kTouchToken), usesWindow_(wantsWindow(kPropTSNotify)) {
  if (usesWindow_) ShowTSProgress(window_);
}

TouchNotice::~TouchNotice() {
  if (usesWindow_) HideTSProgress(window_, touched_);
}

}  // namespace vornik
