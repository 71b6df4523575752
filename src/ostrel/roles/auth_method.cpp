/*
 * Decides how a role's PIN is to be given at login or change: typed on the host, on the reader's
 * keypad, or not at all. It weighs the stored role information, the role's link, the reader's
 * features and the length of the PIN at hand, and hands back flags. An absent length and a length
 * of 0 differ: the first means that no PIN is known yet, the second an empty one. Choices start
 * from kAuthRegular, and a path that returns kOk without setting the flags means just that.
 */
#include "ostrel/roles/auth_method.h"

#include "ostrel/channel/applet_version.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/session_pin.h"

namespace vornik {
namespace {

// An external PIN may be typed on the host too, unless its flags keep it to the keypad.
bool canBeTyped(const ROLE_INFO& info) {
  return info.pin_type == kPinTypeAlphanumeric ||
         (info.pin_type == kPinTypeExternal && (info.pin_flags & kPinFlagPinPadOnly) == 0);
}

bool suitsPinPad(const ROLE_INFO& info) {
  return info.pin_type == kPinTypeExternal ||
         (info.pin_type == kPinTypeAlphanumeric && (info.pin_flags & kPinFlagHostOnly) == 0);
}

int32_t tracedLength(PinLength length) { return length ? static_cast<int32_t>(*length) : -1; }

// A keypad counts for a role only when what is typed on it may reach the card in the clear, as the reader sends it.
// Where it may not, the PIN is typed on the computer and travels in the channel. A request with nothing to type (no
// PIN, or no new one), or for a PIN that only a keypad may take, then fails for that reason.
Status keypadTakes(const ROLE_INFO& info, Status plainOrNot, PinLength typed, bool& onPad) {
  onPad = plainOrNot == kOk;
  // Any other error ends the request. With kErrPinNeedsChannel an absent length passes, since only
  // 0 counts as nothing typed; kOk with `onPad` false then means the host.
  if (onPad || plainOrNot != kErrPinNeedsChannel) return plainOrNot;
  kTrace.message("The PIN pad cannot send this PIN: it is typed on the computer");
  return typed == 0U || !canBeTyped(info) ? plainOrNot : kOk;
}

Status chooseWithoutPinPad(const ROLE_INFO& info, PinLength pinLength, AuthType& authType) {
  if (!canBeTyped(info)) return refuse(CKR_DEVICE_ERROR, "Impossible to login regular");
  if (pinLength == 0U) return refuse(CKR_ARGUMENTS_BAD, "Incompatible pin len to login regular");
  authType = kAuthRegular;
  return kOk;
}

Status chooseWithPinPad(TOKEN_CONTEXT& token, const ROLE_INFO& info, PinLength pinLength, bool session,
                        AuthType& authType) {
  // Outside a session, for an alphanumeric PIN without the host-only flag, a length of 6 gives
  // kAuthRegular, and an absent one or 0 gives the keypad. With osr_getAppOptFlag40 set, the 6 is
  // refused further down with CKR_ARGUMENTS_BAD.
  const bool hasPin = pinLength.value_or(0) > 0;
  const bool hostMaySend = !session && !osr_getAppOptFlag40(token);
  const bool staysOnHost = !pinLength && info.pin_type == kPinTypeAlphanumeric && !suitsPinPad(info);
  if (hostMaySend && (hasPin ? canBeTyped(info) : staysOnHost)) {
    authType = kAuthRegular;
    return kOk;
  }
  if (!suitsPinPad(info)) return refuse(CKR_DEVICE_ERROR, "Impossible to login with PIN Pad");
  // While a session PIN is pending, chooseLogin has already matched the length to the session
  // PIN's, so a PIN at hand does not rule out the keypad.
  if (hasPin && !session) return refuse(CKR_ARGUMENTS_BAD, "Incompatible pin len to login PIN Pad");
  authType = kAuthPinPad;
  return kOk;
}

Status chooseLogin(TOKEN_CONTEXT& token, ROLES role, PinLength pinLength, AuthType& authType) {
  ROLE_INFO info;
  TRY(osr_getStoredRoleInfo(token, role, info));
  if (!pinLength && info.pin_type == kPinTypeNone) {
    authType = kAuthNoPin;
    return kOk;
  }

  // A key, and a value derived from one, can only come from the host.
  if (info.pin_type == kPinTypeChallengeResponse) return kOk;
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetRoleLink(token, role, link));
  if (link.joins(ROLES_PIN_ADMIN)) return kOk;

  const bool session = token.osr.pinPending && role == ROLES_PIN_USER;
  // An absent length passes, but 0 does not, as it differs from the session PIN's size.
  if (session && pinLength && pinLength != kMdSessionPinSize) {
    return refuse(CKR_FUNCTION_FAILED, "Invalid MS session key");
  }
  bool onPad = false;
  if (osr_ppadHasVerify(token)) {
    TRY(keypadTakes(info, osr_ppadRequirePlainPin(token, role), pinLength, onPad));
  }
  TRY(onPad ? chooseWithPinPad(token, info, pinLength, session, authType)
            : chooseWithoutPinPad(info, pinLength, authType));
  // Added after the choice, so it joins either kAuthRegular or kAuthPinPad.
  if (session) {
    kTrace.message("Add session PIN flag");
    authType |= kAuthSessionPin;
  }
  return kOk;
}

// The administrator unblocks with its key, which takes the place of an old PIN.
Status checkTypedLengths(TOKEN_CONTEXT& token, ROLES role, bool unlock, PinLength oldLength, PinLength newLength) {
  ROLES unblockRole = ROLES_NONE;
  if (unlock) TRY(osr_getPinUnblockRole(token, role, unblockRole));
  // An absent old length fits both ways. An old length of 0 fits only when the administrator
  // unblocks, and one of 6 only when it does not.
  const bool oldFits = unblockRole == ROLES_PIN_ADMIN ? oldLength.value_or(0) == 0 : oldLength != 0U;
  return oldFits && newLength != 0U ? kOk : refuse(CKR_ARGUMENTS_BAD, "Incompatible pin len");
}

Status chooseChange(TOKEN_CONTEXT& token, ROLES role, bool unlock, PinLength oldLength, PinLength newLength,
                    AuthType& authType) {
  ROLE_INFO info;
  TRY(osr_getStoredRoleInfo(token, role, info));
  if (!oldLength && !newLength && info.pin_type == kPinTypeNone) {
    authType = kAuthNoPin;
    return kOk;
  }

  const bool hasModify = osr_ppadHasModify(token);
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetRoleLink(token, role, link));
  if (hasModify && link.exists()) return CKR_ARGUMENTS_BAD;
  if (hasModify && suitsPinPad(info)) {
    const auto change = unlock ? PinPadChange::kUnblock : PinPadChange::kChange;
    bool onPad = false;
    TRY(keypadTakes(info, osr_ppadRequirePlainPins(token, role, change), newLength, onPad));
    if (onPad) {
      authType = kAuthPinPad;
      return kOk;
    }
  }
  // Without a keypad for changes, a PIN that only a keypad may take has no way in. A
  // challenge-response key is let through, as it comes from the host.
  if (!hasModify && info.pin_type != kPinTypeChallengeResponse && !canBeTyped(info)) {
    return refuse(CKR_ARGUMENTS_BAD, "Incompatible pin type");
  }
  return checkTypedLengths(token, role, unlock, oldLength, newLength);
}

}  // namespace

Status osr_howToAuthenticate(TOKEN_CONTEXT& token, ROLES role, PinLength pinLength, AuthType& authType) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).dec("pinLen", tracedLength(pinLength));
  return trace.run([&] {
    // `authType` is written on success only.
    AuthType chosen = kAuthRegular;
    TRY(chooseLogin(token, role, pinLength, chosen));
    authType = chosen;
    trace.hex("*authType", authType);
    return kOk;
  });
}

Status osr_howToChangePin(TOKEN_CONTEXT& token, ROLES role, bool unlock, PinLength oldLength, PinLength newLength,
                          AuthType& authType) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("unlock", unlock);
  trace.dec("oldPinLen", tracedLength(oldLength)).dec("newPinLen", tracedLength(newLength));
  return trace.run([&] {
    AuthType chosen = kAuthRegular;
    TRY(chooseChange(token, role, unlock, oldLength, newLength, chosen));
    authType = chosen;
    trace.hex("*authType", authType);
    return kOk;
  });
}

Status osr_isRoleUsingProtectedAuthenticationPath(TOKEN_CONTEXT& token, ROLES role, bool changePin, bool& externalAuth,
                                                  bool* required) {
  const auto ask = [&](PinLength length, AuthType& authType) {
    return changePin ? osr_howToChangePin(token, role, false, length, length, authType)
                     : osr_howToAuthenticate(token, role, length, authType);
  };
  AuthType authType = kAuthRegular;
  TRY(ask(kNoPinAtHand, authType));
  externalAuth = isExternalAuth(authType);
  if (required) {
    // Length 1 stands in for a PIN at hand. `*required` becomes false only when the keypad is
    // chosen without a PIN and a typed one would be taken as well; an error in the second question
    // leaves it true.
    AuthType typed = 0;
    *required = !((authType & kAuthPinPad) && ask(1, typed) == kOk && (typed & kAuthRegular));
  }
  return kOk;
}

}  // namespace vornik
