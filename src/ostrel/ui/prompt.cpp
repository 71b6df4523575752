#include "ostrel/ui/prompt.h"

#include "ostrel/engine/lifecycle.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/pin_unblock.h"
#include "ostrel/roles/retries.h"
#include "ostrel/ui/notices.h"
#include "ostrel/ui/pin_dialog.h"
#include "ostrel/ui/window.h"
#include "pkcs11/reader/reader_features.h"
#include "pkcs11/token/reentry.h"
#include "property/property.h"
#include "tool/base/scope_exit.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

// The values of "DialogType". Any other asks for our own dialog.
constexpr int32_t kDialogByHost = 0;
constexpr int32_t kDialogOfWindows = 1;

bool usesCredentialDialog() {
  const int32_t type = vkPropGetIntValue(kPropDialogType);
  return type == kDialogOfWindows || (type == kDialogByHost && isEdgeContentProcess());
}

Status askForPin(PkcsToken& token, ROLES role, bool credentialDialog, TypedPin& pin) {
  if (vkPropGetIntValue(kPropSilent) != 0) return CKR_USER_NOT_LOGGED_IN;
  TRY(credentialDialog ? osr_credUiPromptNew(token, role, pin) : osr_credUiPrompt(token, role, pin));
  // The PIN is for the card that was there when the dialog opened, and must reach no other.
  return reenterTransaction ? reenterTransaction(token) : kOk;
}

Status reportWrongPin(PkcsToken& token, ROLES role) {
  int retries = 0;
  TRY(getTriesLeft(token, role, retries));
  if (retries == 0) return kScardChvBlocked;
  showPinError(promptOwner(token), wrongPinMessage(retries));
  return kScardSecurityViolation;  // what an operation without its login gives: the PIN was not the caller's
}

Status loginWithTypedPin(PkcsToken& token, ROLES role) {
  if (isSystemOrServiceProcess()) return CKR_USER_NOT_LOGGED_IN;
  TRY(osr_Unlock(token));

  // Asking for the user's PIN is the base provider's business.
  const bool asks = role != ROLES_PIN_USER;
  const bool credentialDialog = usesCredentialDialog();
  TypedPin pin;
  if (asks) TRY(askForPin(token, role, credentialDialog, pin));

  const Status rv =
      credentialDialog ? osr_LoginRole(token, role, pin) : osr_loginRole(token, osr_roleToUserType(role), pin);
  if (rv == kOk || isPassingFailure(rv) || isLoginWithoutVerdict(rv)) return rv;
  const bool wrongPin = !pin.empty() || (asks && rv == CKR_PIN_INCORRECT);
  return wrongPin ? reportWrongPin(token, role) : rv;
}

}  // namespace

Status osr_promptLogin(PkcsToken& token, ROLES role) {
  const TraceScope trace(kUiModule);
  trace.hex("role", role);
  return trace.run([&] {
    AuthType authType = kAuthRegular;
    TRY(osr_howToAuthenticate(token, role, kNoPinAtHand, authType));
    if (!isExternalAuth(authType)) return loginWithTypedPin(token, role);
    const PinPadNotice notice(token, role, PinPadTask::kLogin);
    return osr_endFailedLogin(token, role, loginOnPinPad(token, role));
  });
}

Status osr_promptChangePin(TOKEN_CONTEXT& token, ROLES role) {
  const TraceScope trace(kUiModule);
  trace.hex("role", role);
  return trace.run([&] {
    TRY(vkPropSetThreadInt(kPropPinPadUnlock, 1));
    const ScopeExit restore([] { ignoreStatus(vkPropSetThreadInt(kPropPinPadUnlock, 0)); });
    const PinPadNotice notice(token, role, PinPadTask::kChange);
    return osr_initPinRole(token, osr_roleToUserType(role), NewPin{}, {});
  });
}

}  // namespace vornik
