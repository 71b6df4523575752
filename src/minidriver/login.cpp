#include "minidriver/login.h"

#include "minidriver/pin_call.h"
#include "pkcs11/object/constants.h"
#include "pkcs11/policy/pin_quality.h"
#include "pkcs11/token/single_logon.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr uint32_t kFewestRoles = 2;

Status finishLogin(PkcsToken& token, PinId pinId, Status status, DWORD* attempts) {
  reportAttempts(token, pinId, status, attempts);
  reportEvent(token, loginEvent(status), status);
  return status;
}

// A PIN that the card refuses is withdrawn, or every process would spend a try on it.
bool loginBySingleLogon(PkcsToken& token) {
  SingleLogonPin pin;
  if (tokenSingleLogonGetPin(token, pin) != kOk || pin.empty()) return false;
  token.userPinCopy.reset();
  const Status rv = finishLogin(token, ROLE_USER, token.engine->loginUser(token, pin), nullptr);
  if (isPinError(rv)) ignoreStatus(tokenSingleLogonClearPin(token));
  if (rv == kOk) ignoreStatus(token.userPinCopy.assign(pin));
  return rv == kOk;
}

Status loginWithPin(PkcsToken& token, PinId pinId, ByteView pin, DWORD* attempts) {
  constexpr uint32_t kExpiryChecks = VKCKF_PIN_MUST_CHANGE | VKCKF_PIN_MAX_AGE;
  TRY(unlessMemoryFails([&] { return checkPinQuality(token, {}, kExpiryChecks) == 0 ? kOk : kErrPinExpired; }));
  if (pinId == ROLE_USER) token.userPinCopy.reset();
  return finishLogin(token, pinId, token.cardmdEngine->loginPin(token, pinId, pin, false), attempts);
}

}  // namespace

uint32_t cmGetNumRoles(PkcsToken& token) {
  uint32_t count = 0;
  return token.cardmdEngine->getNumRoles(token, count) == kOk ? count : kFewestRoles;
}

bool cmIsRoleLoggedIn(PkcsToken& token, PinId pinId) {
  LoginState state = LoginState::kLoggedOut;
  return token.engine->getLoginStateRole(token, cmPinIdToUserType(pinId), state) == kOk &&
         state != LoginState::kLoggedOut;
}

bool cmUserAuthenticated(PkcsToken& token) {
  const TraceScope trace(kPinModule);
  return trace.run([&] {
    const bool loggedIn =
        cmIsRoleLoggedIn(token, ROLE_USER) || token.userLogin || (isSingleLogonOn() && loginBySingleLogon(token));
    trace.flag("loggedin", loggedIn);
    return loggedIn;
  });
}

bool cmAdminAuthenticated(PkcsToken& token) { return cmIsRoleLoggedIn(token, ROLE_ADMIN) || token.adminLogin; }

Status requireUser(PkcsToken& token) { return cmUserAuthenticated(token) ? kOk : kScardSecurityViolation; }
Status requireAdmin(PkcsToken& token) { return cmAdminAuthenticated(token) ? kOk : kScardSecurityViolation; }
Status requireUserOrAdmin(PkcsToken& token) { return cmUserAuthenticated(token) ? kOk : requireAdmin(token); }

bool cmRoleAuthenticated(PkcsToken& token, PinId pinId) {
  const TraceScope trace(kPinModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    const bool isUser = pinId == ROLE_USER;
    if (cmIsRoleLoggedIn(token, pinId) || (isUser && token.userLogin)) return true;
    if (cmIsCmckProcess()) return false;
    if (isUser && isSingleLogonOn()) return loginBySingleLogon(token);
    return finishLogin(token, pinId, token.cardmdEngine->loginPin(token, pinId, {}, true), nullptr) == kOk;
  });
}

Status cmLoginUser(PkcsToken& token, ByteView pin, DWORD* attempts) {
  return TraceScope(kPinModule).run([&] {
    Status rv = loginWithPin(token, ROLE_USER, pin, attempts);
    // After a login on the PIN pad, what the caller passed is no PIN and must not be tried as one.
    const bool isPin = !pin.empty() && !token.osr.pinPending;
    if (rv == kOk && isPin) rv = token.userPinCopy.assign(pin);
    if (rv != kOk) {
      unshareUserPin(token);
    } else if (isPin) {
      shareUserPin(token, pin);
    }
    return rv;
  });
}

Status cmLoginRole(PkcsToken& token, PinId pinId, ByteView pin, DWORD* attempts) {
  const TraceScope trace(kPinModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    if (cmPinIdToUserType(pinId) == kNoUserType) return kScardInvalidParameter;
    return pinId == ROLE_USER ? cmLoginUser(token, pin, attempts) : loginWithPin(token, pinId, pin, attempts);
  });
}

Status cmLoginAdmin(PkcsToken& token, ByteView response, DWORD* attempts) {
  return TraceScope(kPinModule).run([&] {
    const Status rv = token.engine->loginSoKey(token, response);
    reportAttempts(token, ROLE_ADMIN, rv, attempts);
    reportEvent(token, kEventAdminLogin, rv);
    return rv;
  });
}

Status cmGenerateSessionPin(PkcsToken& token, PinId pinId, ByteView pin, SessionPin& sessionPin, DWORD* attempts) {
  return TraceScope(kPinModule).run([&] {
    size_t length = 0;
    const Status rv = token.cardmdEngine->generateSessionPin(token, pinId, pin, sessionPin.storage(), length);
    TRY(finishLogin(token, pinId, rv, attempts));
    return sessionPin.resize(length);
  });
}

Status cmLoginSessionPin(PkcsToken& token, PinId pinId, ByteView sessionPin, DWORD* attempts) {
  return TraceScope(kPinModule).run([&] {
    return finishLogin(token, pinId, token.cardmdEngine->loginSessionPin(token, pinId, sessionPin), attempts);
  });
}

}  // namespace vornik
