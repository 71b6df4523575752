/*
 * Turns requests to change, set or unblock a PIN into calls on roles, each inside a trace scope
 * where TRY leaves at the first failure. A change goes through osr_setPin, and for the user or a
 * named role a login with the new PIN may follow. Unblocking takes two calls in order:
 * osr_unlockGetChallenge draws a challenge and keeps it in the token, then osr_unlockComplete
 * passes on the response and logs the administrator and the role out again. Link state decides
 * which roles and which response lengths are accepted.
 */
#include "ostrel/roles/change_handlers.h"

#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/token_handlers.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/admin_key.h"
#include "ostrel/roles/link_repair.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_change.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_unblock.h"
#include "ostrel/roles/reference_data.h"
#include "ostrel/roles/response_unblock.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

// With the masked PUK, which has at least six characters on a Common Criteria card.
constexpr size_t kMinLinkedResponseSize = kChallengeSize + 6;
constexpr size_t kMaxLinkedResponseSize = kChallengeSize + kPinBlockSize;

constexpr size_t kMinAdminPinSize = 8;
constexpr size_t kMaxAdminPinSize = 32;

// Without links nothing stands in the way. With them, the status must be one of the four listed,
// the reader must not offer PIN modification on its pad, and the administrator's link must be
// readable with no factory value on either side. A status that cannot be read counts as a refusal.
bool linksAllowUnlock(TOKEN_CONTEXT& token) {
  CcLinkStatus status = kCcUnlinked;
  if (osr_pinLinkGetCCStatus(token, status) != kOk) return false;
  if (status == kCcUnlinked) return true;
  const bool isRepairable = status == kCcLinked || status == kCcUserLinkMissing || status == kCcUserUpdating ||
                            status == kCcUserUpdatingOldPuk;
  PIN_LINK_REC link;
  return isRepairable && !osr_ppadHasModify(token) && osr_pinLinkGetRoleLink(token, ROLES_PIN_ADMIN, link) == kOk &&
         !link.uses(kDeriveDefault);
}

Status unlockWithResponse(TOKEN_CONTEXT& token, ROLES role, ByteView response, const NewPin& newPin) {
  CcLinkStatus status = kCcUnlinked;
  TRY(osr_pinLinkGetCCStatus(token, status));
  const size_t size = response.size();
  const bool withPuk = status == kCcLinked;
  // A fully linked card takes the challenge's length plus 6 bytes at least and plus a whole PIN
  // block at most. In every other state the response must be exactly as long as the challenge, so
  // a PUK sent along is refused before the card sees it.
  if (withPuk ? size < kMinLinkedResponseSize || size > kMaxLinkedResponseSize : size != kChallengeSize) {
    return CKR_ARGUMENTS_BAD;
  }
  // The sign role goes along only on a linked card, where its PIN is tied to another role's;
  // otherwise ROLES_NONE leaves the unlock to the one role.
  const Status rv =
      osr_unlockRolesComlplete(token, role, withPuk ? osr_getSignRole(token) : ROLES_NONE, response, newPin);
  // Runs after a failed unlock too, so that the administrator's login does not outlast the call.
  // The unlock's own error takes precedence over one from the logout.
  const Status loggedOut = osr_LogoutRole(token, ROLES_PIN_ADMIN | role);
  token.setUserLogin(false);
  return firstFailure(rv, loggedOut);
}

// `malformed` is the result for 48 characters that are not a key.
Status checkAdminPin(ByteView pin, Status malformed) {
  AdminKey key;
  // The length alone tells the two forms apart, since key text is longer than the longest PIN. So
  // 8 to 32 characters pass as a PIN, 48 must parse as a key, and 40 gives CKR_PIN_LEN_RANGE
  // whatever `malformed` is.
  if (pin.size() == kAdminKeyTextSize) return makeAdminKey(pin, key) == kOk ? kOk : malformed;
  return pin.size() >= kMinAdminPinSize && pin.size() <= kMaxAdminPinSize ? kOk : CKR_PIN_LEN_RANGE;
}

// Of a change that was made, given that of the login after it. On a PIN pad the person may decline that login, or
// mistype it, and must not be told that the old PIN still holds.
Status resultOfChange(const PinChange& change, Status login) { return change.newPin.empty() ? kOk : login; }

}  // namespace

Status osr_setUserPin(TOKEN_CONTEXT& token, const PinChange& change, int maxRetries) {
  const TraceScope trace(kHandlerModule);
  trace.secret("oldPin", change.oldPin).secret("newPin", change.newPin).dec("maxRetries", maxRetries);
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    // A failed change returns here, so the login below cannot spend a try on a PIN that was never
    // set.
    TRY(osr_setPin(token, ROLES_PIN_USER, change, maxRetries));
    // A virtual card stays logged in, but needs a new session PIN.
    if (loginFlag(token, ROLES_PIN_USER) && !token.osr.isVirtual) return kOk;
    return resultOfChange(change, osr_loginUser(token, change.newPin));
  });
}

Status osr_setRolePin(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const PinChange& change, int maxRetries) {
  const TraceScope trace(kHandlerModule);
  trace.hex("userType", userType).dec("maxRetries", maxRetries);
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    ROLES role = ROLES_NONE;
    TRY(requireRole(userType, role));
    TRY(osr_setPin(token, role, change, maxRetries));
    // The flag is the user's even when another role's PIN was changed: a logged-in user means no
    // login for `role`. There is no exception for virtual cards here, unlike in osr_setUserPin.
    return loginFlag(token, ROLES_PIN_USER) ? kOk : resultOfChange(change, osr_LoginRole(token, role, change.newPin));
  });
}

Status osr_setSoPin(TOKEN_CONTEXT& token, const PinChange& change) {
  return TraceScope(kHandlerModule).run([&] {
    TRY(osr_checkValidFormatInternal(token));
    ROLES role = ROLES_NONE;
    TRY(getSoRole(token, role));
    // When the security officer is the PUK role but only the administrator is logged in, the
    // change goes to the administrator's PIN, the one whose login is at hand.
    if (role == kPukRole && !loginFlag(token, role) && loginFlag(token, ROLES_PIN_ADMIN)) role = ROLES_PIN_ADMIN;
    return osr_setPin(token, role, change, kKeepRetryCount);
  });
}

Status osr_setSoKey(TOKEN_CONTEXT& token, ByteView newKey, ByteView response) {
  return TraceScope(kHandlerModule).run([&] {
    // A PUK that comes from the key must change with it, and that takes the old key, not only its response.
    PIN_LINK_REC link;
    TRY(osr_pinLinkGetRoleLink(token, ROLES_PIN_ADMIN, link));
    if (link.exists()) return refuse(CKR_FUNCTION_FAILED, "Linked administrator key cannot be changed by response");

    // Except on a net card, the response first logs the administrator in. In both cases it is then
    // handed to the change in the place of the old key.
    if (!token.osr.isNet) TRY(osr_loginSoKey(token, response));
    return osr_changeAdminKey(token, {response, newKey}, kKeepRetryCount);
  });
}

Status osr_initPin(TOKEN_CONTEXT& token, const NewPin& newPin, ByteView puk) {
  const TraceScope trace(kHandlerModule);
  if (!puk.empty()) trace.secret("puk", puk);
  trace.secret("pin", newPin.pin).dec("retryCounter", newPin.retryCounter).flag("toBeChange", newPin.toBeChange);
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    CcLinkStatus status = kCcUnlinked;
    TRY(osr_pinLinkGetCCStatus(token, status));
    // The order matters: the PUK role's login is attempted only on an unlinked Common Criteria
    // card. If it fails for whatever reason, the error is dropped and the user's PIN is set
    // instead.
    const bool byPuk = token.osr.isCC && status == kCcUnlinked &&
                       osr_ensureLoginRole(token, osr_getPUKRole(token), Ensure::kLogin) == kOk;
    return osr_initPinRole(token, osr_roleToUserType(byPuk ? osr_getSignRole(token) : ROLES_PIN_USER), newPin, puk);
  });
}

Status osr_setMustChangePassword(TOKEN_CONTEXT& token, CK_USER_TYPE userType) {
  const TraceScope trace(kHandlerModule);
  trace.hex("userType", userType);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(requireRole(userType, role));
    TRY(osr_checkValidFormatInternal(token));
    return osr_setChangePin(token, role, true);
  });
}

bool osr_checkUnlockAvailable(TOKEN_CONTEXT& token) {
  const TraceScope trace(kHandlerModule);
  return trace.run([&] {
    ROLES unblockRole = ROLES_NONE;
    // The tests stop at the first failure, so `unblockRole` is compared only once it has been
    // filled in. An administrator with no tries left could not answer a challenge, hence the last
    // test.
    const bool available =
        linksAllowUnlock(token) && osr_getPinUnblockRole(token, ROLES_PIN_USER, unblockRole) == kOk &&
        unblockRole == ROLES_PIN_ADMIN && osr_getPinRetries(token, ROLES_PIN_ADMIN, RetryCount::kLeft) != 0;
    trace.flag("*available", available);
    return available;
  });
}

Status osr_unlockGetChallenge(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge) {
  const TraceScope trace(kHandlerModule);
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    if (!osr_checkUnlockAvailable(token)) return CKR_FUNCTION_FAILED;
    bool hasKey = false;
    TRY(osr_isRoleChallengeResponse(token, ROLES_PIN_ADMIN, hasKey));
    if (!hasKey) return kErrWrongState;

    // The token keeps the challenge and the caller gets a copy. Another call replaces the kept
    // one. On an early return the caller's buffer is left as it was.
    TRY(osr_getChallenge(token, token.osr.unlockChallenge));
    challenge = token.osr.unlockChallenge;
    trace.secret("challenge", challenge);
    return kOk;
  });
}

Status osr_unlockComplete(TOKEN_CONTEXT& token, ByteView response, const NewPin& newPin, CK_USER_TYPE userType) {
  const TraceScope trace(kHandlerModule);
  trace.secret("response", response).secret("pin", newPin.pin).dec("retryCounter", newPin.retryCounter);
  trace.flag("toBeChange", newPin.toBeChange).hex("user", userType);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(requireRole(userType, role));
    const Status rv = unlockWithResponse(token, role, response, newPin);
    // Only this one error is translated. A user type without a role has already left through TRY
    // with its own code.
    return rv == kErrInvalidArgument ? kScardInvalidParameter : rv;
  });
}

Status osr_repairLinkRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const PinChange& own, const PinChange& linked) {
  const TraceScope trace(kHandlerModule);
  trace.hex("userType", userType).secret("curPin", own.oldPin).secret("newPin", own.newPin);
  trace.secret("curLinkedPin", linked.oldPin).secret("newLinkedPin", linked.newPin);
  return trace.run([&] {
    if (userType == CKU_SO) {
      // A malformed key gives CKR_PIN_INVALID as the old value and CKR_ARGUMENTS_BAD as the new
      // one, which tells the caller which of the two to correct.
      TRY(checkAdminPin(own.oldPin, CKR_PIN_INVALID));
      TRY(checkAdminPin(own.newPin, CKR_ARGUMENTS_BAD));
      return osr_pinLinkFixAdminBroken(token, own, linked);
    }
    if (userType != CKU_USER) return CKR_USER_TYPE_INVALID;
    // The administrator's PIN in `own.oldPin` is left out of this check and goes to the repair
    // unmeasured.
    if (std::max({own.newPin.size(), linked.oldPin.size(), linked.newPin.size()}) > kPinBlockSize) {
      return CKR_PIN_LEN_RANGE;
    }
    return osr_pinLinkFixUserBrokenByAdmin(token, own.oldPin, own.newPin, linked.newPin);
  });
}

}  // namespace vornik
