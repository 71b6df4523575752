#include "ostrel/table/role_handlers.h"

#include "ostrel/net/net_card.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_validity.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/single_sign_on.h"
#include "ostrel/roles/verify.h"
#include "ostrel/table/table_trace.h"
#include "ostrel/ui/notices.h"
#include "ostrel/ui/prompt.h"

namespace vornik {
namespace {

constexpr uint32_t kCcPlusRoles = 4;
constexpr uint32_t kMaxTryLimit = 15;

Status toScardRefusal(Status rv) {
  if (rv == CKR_PIN_INCORRECT) return kScardWrongChv;
  return rv == CKR_PIN_LOCKED ? kScardChvBlocked : rv;
}

bool hasSessionPins(const TOKEN_CONTEXT& token, ROLES role) {
  return token.osr.isNet ? role != ROLES_PIN_ADMIN : role == ROLES_PIN_USER;
}

Status usesPinPad(TOKEN_CONTEXT& token, ROLES role, bool& pinPad) {
  return osr_isRoleUsingProtectedAuthenticationPath(token, role, false, pinPad);
}

Status askForSessionPin(TOKEN_CONTEXT& token, ROLES role, SessionPin& sessionPin) {
  const PinPadNotice notice(token, role, PinPadTask::kLogin);
  return sessionPinFromPinPad(token, role, sessionPin);
}

Status makeSessionPin(TOKEN_CONTEXT& token, ROLES role, ByteView pin, SessionPin& sessionPin) {
  TRY(requirePinInitialized(token, role));
  if (!osr_isPinInValidPeriod(token, role)) return CKR_PIN_EXPIRED;
  bool pinPad = false;
  TRY(usesPinPad(token, role, pinPad));
  if (pinPad && pin.empty()) return osr_endFailedLogin(token, role, askForSessionPin(token, role, sessionPin));
  if (!hasSessionPins(token, role)) return kScardUnsupportedFeature;
  if (pin.empty()) {
    // Nothing to type: a request for the keypad, whose refusal says why it cannot take this PIN.
    AuthType authType = kAuthRegular;
    TRY(osr_howToAuthenticate(token, role, PinLength{0}, authType));
  }
  return osr_endFailedLogin(token, role, osr_genMsSession(token, role, pin, sessionPin));
}

Status presentSessionPin(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin) {
  TRY(requireTriesLeft(token, role));
  if (IsSSO(token, osr_roleToNumber(role)) && isLoggedInOnCard(token, role)) return kOk;
  if (!hasSessionPins(token, role)) return kScardUnsupportedFeature;

  bool pinPad = false;
  if (token.osr.isNet && (sessionPin.empty() || equalBytes(sessionPin, kNetPinPadSessionPin))) {
    TRY(usesPinPad(token, role, pinPad));
  }
  if (!pinPad) {
    if (sessionPin.empty()) return kScardInvalidParameter;
    return osr_endFailedLogin(token, role, verifySessionPin(token, role, sessionPin));
  }
  if (!sessionPin.empty() && isLoggedInOnCard(token, role)) return kOk;
  SessionPin placeholder;
  return osr_endFailedLogin(token, role, askForSessionPin(token, role, placeholder));
}

}  // namespace

Status osr_md_roleToPinId(uint32_t role, PinId& pinId) {
  if (!isRole(role)) return CKR_DEVICE_ERROR;
  pinId = osr_roleToNumber(role);
  return kOk;
}

Status osr_md_pinIdToRole(PinId pinId, ROLES& role) {
  if (osr_roleFromNumber(pinId) == ROLES_NONE) return kScardInvalidParameter;
  role = osr_roleFromNumber(pinId);
  return kOk;
}

Status osr_md_getNumRoles(TOKEN_CONTEXT& token, uint32_t& count) {
  return TraceScope(kTableModule).run([&] {
    count = token.osr.isCCplus && !token.osr.isVirtual ? kCcPlusRoles : static_cast<uint32_t>(osr_getRoleCount(token));
    return kOk;
  });
}

Status osr_md_getRoleAttemptsRemaining(TOKEN_CONTEXT& token, PinId pinId, int& tries) {
  const TraceScope trace(kTableModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(osr_md_pinIdToRole(pinId, role));
    TRY(osr_getPinRetriesCount(token, role, RetryCount::kLeft, tries));
    trace.dec("*retries", tries);
    return kOk;
  });
}

Status osr_md_supportChangeRetryCount(TOKEN_CONTEXT& token, PinId pinId, uint32_t retryCount, bool& support) {
  const TraceScope trace(kTableModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    const bool plusTakesIt = token.osr.isPlusCard && retryCount >= 1 && retryCount <= kMaxTryLimit;
    support = !token.osr.isVirtual && (plusTakesIt || isNetService72(token));
    trace.flag("*support", support);
    return kOk;
  });
}

Status osr_md_loginPin(PkcsToken& token, PinId pinId, ByteView pin, bool prompt) {
  const TraceScope trace(kTableModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(osr_md_pinIdToRole(pinId, role));
    AuthType authType = kAuthRegular;
    TRY(osr_howToAuthenticate(token, role, kNoPinAtHand, authType));
    if (pin.empty() && authType == kAuthNoPin) {
      markLoggedIn(token, role);
      return kOk;
    }
    if (pin.empty() && (prompt || isExternalAuth(authType))) return osr_promptLogin(token, role);

    // After a login on the PIN pad the caller has no PIN to give, only the session PIN that stands for one. Whether
    // it is the right one is the card's to say.
    if (isExternalAuth(authType) && (authType & kAuthSessionPin)) {
      TRY(osr_endFailedLogin(token, role, verifySessionPin(token, role, pin)));
      markLoggedIn(token, role);
      return kOk;
    }
    return role == ROLES_PIN_USER ? token.engine->loginUser(token, pin)
                                  : token.engine->loginRole(token, osr_roleToUserType(role), pin);
  });
}

Status osr_md_generateSessionPin(TOKEN_CONTEXT& token, PinId pinId, ByteView pin, MutableBytes out, size_t& length) {
  const TraceScope trace(kTableModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(osr_md_pinIdToRole(pinId, role));
    SessionPin sessionPin;
    TRY(toScardRefusal(makeSessionPin(token, role, pin, sessionPin)));
    TRY(copyBytes(sessionPin, out));
    length = sessionPin.size();
    trace.secret("pbSessionPin", sessionPin).dec("pcbSessionPin", length);
    return kOk;
  });
}

Status osr_md_loginSessionPin(TOKEN_CONTEXT& token, PinId pinId, ByteView sessionPin) {
  const TraceScope trace(kTableModule);
  trace.dec("PinId", pinId).secret("pbSessionPin", sessionPin);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(osr_md_pinIdToRole(pinId, role));
    TRY(toScardRefusal(presentSessionPin(token, role, sessionPin)));
    markLoggedIn(token, role);
    return kOk;
  });
}

}  // namespace vornik
