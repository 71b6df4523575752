#include "minidriver/pin_change.h"

#include "minidriver/caller.h"
#include "minidriver/login.h"
#include "minidriver/pin_call.h"
#include "pkcs11/object/token_features.h"
#include "pkcs11/policy/pin_quality.h"
#include "pkcs11/token/single_logon.h"

namespace vornik {
namespace {

constexpr uint32_t kNewPinChecks = VKCKF_PIN_MIN_LEN | VKCKF_PIN_MAX_LEN | VKCKF_PIN_MIX_CHARS;

Status checkRetryCount(PkcsToken& token, PinId pinId, DWORD retryCount, int& maxRetries) {
  bool support = false;
  TRY(requireParameter(cmPinIdToUserType(pinId) != kNoUserType && static_cast<int>(retryCount) >= kKeepRetryCount));
  ignoreStatus(token.cardmdEngine->supportChangeRetryCount(token, pinId, retryCount, support));
  TRY(requireParameter(retryCount == 0 || support));
  maxRetries = retryCount == 0 ? kKeepRetryCount : static_cast<int>(retryCount);
  return kOk;
}

Status requireAdministrator(PkcsToken& token, DWORD* attempts) {
  const Status rv = unlessMemoryFails([&] { return getTokenInfoAttr(token, VKCKA_HAS_SO) ? kOk : kScardChvBlocked; });
  if (rv == kScardChvBlocked && attempts) *attempts = 0;
  return rv;
}

// A PIN that must be changed may be, however young it is.
bool isTooYoungToChange(PkcsToken& token) {
  const bool mustChange = checkPinQuality(token, {}, VKCKF_PIN_MUST_CHANGE) != 0;
  return checkPinQuality(token, {}, VKCKF_PIN_MIN_AGE) != 0 && !mustChange;
}

Status checkNewUserPin(PkcsToken& token, ByteView newPin) {
  bool pinPad = false;
  ignoreStatus(uiGetPinPadFlag(token, CKU_USER, pinPad));
  if (!pinPad) TRY(requireParameter(checkPinQuality(token, newPin, kNewPinChecks) == 0));
  TRY(requireParameter(!isTooYoungToChange(token)));
  const uint32_t historySize = getPinPolicyAttr(token, VKCKA_PIN_HISTORY_SIZE);
  return requireParameter(pinPad || token.engine->checkPinHistory(token, newPin, historySize) == kOk);
}

// No copy of the old PIN outlives a change that may have been made: whoever tried it would spend a try.
void replaceUserPinCopies(PkcsToken& token, Status status, ByteView newPin) {
  if (isPinError(status) || status == kErrPinBlocked) return;
  token.userPinCopy.reset();
  unshareUserPin(token);  // an elevated caller may withdraw the old PIN, but not store the new one
  if (status != kOk || newPin.empty()) return;
  ignoreStatus(token.userPinCopy.assign(newPin));
  shareUserPin(token, newPin);
}

Status finishChange(PkcsToken& token, PinId pinId, Status status, ByteView newPin, DWORD* attempts) {
  if (status != kOk) reportAttempts(token, pinId, status, attempts);
  reportEvent(token, kEventPinChange, status);
  if (pinId == ROLE_USER) replaceUserPinCopies(token, status, newPin);
  return status;
}

// A card that was pulled between the administrator's key and the PUK that is linked to it lets nobody log in. Asking
// for the same change again is the one way out. The repair sends no key to a card that is in no such state.
bool finishesLinkedChange(PkcsToken& token, const PinChange& change) {
  return token.engine->repairLinkRole && token.engine->repairLinkRole(token, CKU_SO, change, {}) == kOk;
}

}  // namespace

Status cmChangeUserPin(PkcsToken& token, const PinChange& change, DWORD* attempts, DWORD retryCount) {
  return TraceScope(kPinModule).run([&] {
    int maxRetries = kKeepRetryCount;
    TRY(checkRetryCount(token, ROLE_USER, retryCount, maxRetries));
    TRY(unlessMemoryFails([&] { return checkNewUserPin(token, change.newPin); }));
    return finishChange(token, ROLE_USER, token.engine->setUserPin(token, change, maxRetries), change.newPin, attempts);
  });
}

Status cmChangeRolePin(PkcsToken& token, PinId pinId, const PinChange& change, DWORD* attempts, DWORD retryCount) {
  const TraceScope trace(kPinModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    int maxRetries = kKeepRetryCount;
    TRY(checkRetryCount(token, pinId, retryCount, maxRetries));
    const Status rv = token.engine->setRolePin(token, cmPinIdToUserType(pinId), change, maxRetries);
    return finishChange(token, pinId, rv, change.newPin, attempts);
  });
}

Status cmChangeAdminPin(PkcsToken& token, const PinChange& change, DWORD* attempts) {
  return TraceScope(kPinModule).run([&] {
    TRY(requireAdministrator(token, attempts));
    const Status loggedIn = token.engine->loginSo(token, change.oldPin);
    if (loggedIn == CKR_DEVICE_ERROR && finishesLinkedChange(token, change)) {
      reportEvent(token, kEventAdminKeyChange, kOk);
      return kOk;
    }
    reportAttempts(token, ROLE_ADMIN, loggedIn, attempts);
    reportEvent(token, kEventAdminLogin, loggedIn);
    TRY(loggedIn);

    const Status rv = token.engine->setSoPin(token, change);
    reportEvent(token, kEventAdminKeyChange, rv);
    return rv;
  });
}

Status cmChangeAdminKey(PkcsToken& token, ByteView response, ByteView newKey, DWORD* attempts) {
  return TraceScope(kPinModule).run([&] {
    TRY(requireAdministrator(token, attempts));
    const Status rv = token.engine->setSoKey(token, newKey, response);
    reportAttempts(token, ROLE_ADMIN, rv, attempts);
    reportEvent(token, kEventAdminKeyChange, rv);
    TRY(rv);
    return token.engine->loginSo(token, newKey);
  });
}

Status cmUnblockUser(PkcsToken& token, ByteView response, ByteView newPin, DWORD* attempts, PinId pinId,
                     DWORD retryCount) {
  const TraceScope trace(kPinModule);
  trace.dec("PinId", pinId);
  return trace.run([&] {
    int maxRetries = kKeepRetryCount;
    TRY(checkRetryCount(token, pinId, retryCount, maxRetries));
    TRY(requireAdministrator(token, attempts));

    // An empty PIN is still to be entered, on the PIN pad.
    Status rv = unlessMemoryFails(
        [&] { return newPin.empty() || checkPinQuality(token, newPin, kNewPinChecks) == 0 ? kOk : CKR_PIN_INVALID; });
    if (rv == kOk) {
      if (pinId == ROLE_USER) {
        token.userPinCopy.reset();
        ignoreStatus(tokenSingleLogonClearPin(token));
      }
      rv = token.engine->unlockComplete(token, response, {newPin, maxRetries}, cmPinIdToUserType(pinId));
      reportAttempts(token, ROLE_ADMIN, rv, attempts);
    }
    reportEvent(token, kEventPinUnblock, rv);
    if (pinId == ROLE_USER && rv == kOk && !newPin.empty()) shareUserPin(token, newPin);
    if (pinId == ROLE_USER && isPinError(rv)) unshareUserPin(token);
    return rv;
  });
}

Status cmUnblockRolePinByPuk(PkcsToken& token, PinId pukPinId, ByteView puk, PinId targetPinId, ByteView newPin,
                             DWORD* attempts, DWORD retryCount) {
  return TraceScope(kPinModule).run([&] {
    int maxRetries = kKeepRetryCount;
    TRY(checkRetryCount(token, targetPinId, retryCount, maxRetries));
    Status rv = token.engine->initPinRole(token, cmPinIdToUserType(targetPinId), {newPin, maxRetries}, puk);
    if (rv == kOk) {
      rv = token.engine->logout(token, cmPinIdToUserType(targetPinId));
    } else {
      reportAttempts(token, pukPinId, rv, attempts);
    }
    return firstFailure(rv, token.engine->logout(token, cmPinIdToUserType(pukPinId)));
  });
}

}  // namespace vornik
