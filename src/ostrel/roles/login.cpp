/*
 * Logs roles in on the card with a typed value, a cached one, a session PIN or an entry on the
 * reader's pad. osr_LoginRole starts from what was typed, derives the value, presents it and
 * cleans up after a failure. osr_ensureLoginRole starts from what is already known and turns to
 * the user last. Typed and cached values both go through osr_authenticateRole, which marks the
 * role as logged in; those marks and the PIN cache spare later calls a new login.
 */
#include "ostrel/roles/login.h"

#include "ostrel/engine/card_dialogue.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/link_values.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_change.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/role_value.h"
#include "ostrel/roles/verify.h"
#include "ostrel/ui/notices.h"
#include "ostrel/ui/prompt.h"
#include "pkcs11/reader/reader_cache.h"
#include "property/property.h"
#include "tool/base/table.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

// What a failed login may say besides that the PIN was wrong.
constexpr Status kLoginFailures[] = {CKR_FUNCTION_FAILED, CKR_FUNCTION_CANCELED, CKR_PIN_EXPIRED,
                                     CKR_PIN_LOCKED,      CKR_USER_TYPE_INVALID, kErrReaderUnavailable};

// The PIN never reached the card, or reached one that could not be trusted or used: whether it was right is unknown.
constexpr Status kNoVerdict[] = {kErrPinNeedsChannel,   kErrKeyNotTrusted, kErrAesAuthNotSupported,
                                 CKR_SIGNATURE_INVALID, kErrInvalidData,   CKR_DEVICE_ERROR};

// Reduces the many ways to fail to the few that a caller is told. A status on none of the lists
// becomes CKR_PIN_INCORRECT, for example the CKR_ARGUMENTS_BAD that loginAsTyped gives for an
// empty PIN.
Status loginResult(Status rv) {
  if (rv == kErrCancelled) return CKR_FUNCTION_CANCELED;
  if (rv == kErrPinBlocked) return CKR_PIN_LOCKED;
  const bool kept = isCardLost(rv) || isOutOfMemory(rv) || contains(kLoginFailures, rv) || isLoginWithoutVerdict(rv);
  return rv == kOk || kept ? rv : CKR_PIN_INCORRECT;
}

// A reader that refuses the command may no longer be what the cache says.
template <class Verify>
Status verifyOnPinPad(TOKEN_CONTEXT& token, ROLES role, Verify verify) {
  Status rv = verify();
  if (rv == kErrUnexpected) {
    ppadClearReaderCache(token);
    rv = verify();
  }
  // Whatever the result, the entry may have changed the card's retry count, so the remembered one
  // is dropped.
  forgetRetries(token, role);
  return rv;
}

Status presentValue(TOKEN_CONTEXT& token, ROLES role, ByteView value) {
  AuthType authType = kAuthRegular;
  TRY(osr_howToAuthenticate(token, role, value.size(), authType));
  // The session PIN goes as the PIN that it stands for would, and leaves the channel as it is.
  if ((authType & kAuthSessionPin) && !value.empty()) return verifySessionPin(token, role, value);
  // An exact match, while the tests around it look at single bits. A session PIN with an empty
  // value gets past both and goes to the pad if that bit is set too, otherwise it fails.
  if (authType == kAuthRegular) return osr_VerifyPin(token, role, value);
  return (authType & kAuthPinPad) ? loginOnPinPad(token, role) : CKR_FUNCTION_FAILED;
}

Status loginWithoutPin(TOKEN_CONTEXT& token, ROLES role) {
  bool mustChange = false;
  TRY(osr_getMustChangePinRole(token, role, mustChange));
  // A PIN that must be changed is changed on the pad first, and the login below follows with the
  // new one. A reader that cannot do this gives CKR_PIN_EXPIRED.
  if (mustChange) TRY(osr_ppadHasModify(token) ? osr_setPin(token, role, {}, kKeepRetryCount) : CKR_PIN_EXPIRED);

  const Balloon balloon(token, kPropPinPadNotify, BalloonTitle::kEnterPin);
  return osr_authenticateRole(token, role, {});
}

Status loginAsTyped(TOKEN_CONTEXT& token, ROLES role, const PIN_LINK_REC& link, ByteView pin) {
  AuthType authType = kAuthRegular;
  TRY(osr_howToAuthenticate(token, role, pin.size(), authType));
  if (authType & kAuthPinPad) {
    return pin.empty() ? loginWithoutPin(token, role) : osr_authenticateRole(token, role, pin);
  }
  // Has to come after the pad's branch, where an empty PIN means an entry on the reader.
  if (pin.empty()) return CKR_ARGUMENTS_BAD;

  if (link.exists()) {
    LinkValues values;
    TRY(osr_pinLinkDeriveCurrentRole(token, role, pin, values));
    return osr_autheticateLinkRoles(token, true, {link.sourceRole, values.source}, {link.targetRole, values.target});
  }
  Buffer value;
  TRY(osr_deriveCurentRoleKeyValue(token, role, pin, value));
  TRY(osr_authenticateRole(token, role, value));
  // Cached only after the card has accepted the value, so a wrong one is not tried again from the
  // cache.
  return osr_setRolePinCache(token, role, (authType & kAuthSessionPin) != 0, true, value);
}

Status ensureVirtualUser(TOKEN_CONTEXT& token) {
  if (isLoggedInOnCard(token, ROLES_PIN_USER)) {
    markLoggedIn(token, ROLES_PIN_USER);
    return kOk;
  }
  ProtectedBuffer& virtualPin = token.osr.reader->virtualPin;
  if (!virtualPin) return CKR_USER_NOT_LOGGED_IN;
  SessionPin sessionPin;
  TRY(virtualPin.copyTo(sessionPin));
  if (osr_loginSessionPin(token, ROLES_PIN_USER, sessionPin) == kOk) return kOk;
  // A virtual PIN that failed is dropped, so later calls do not present it again.
  virtualPin.reset();
  return CKR_USER_NOT_LOGGED_IN;
}

// The value may have been changed by somebody else, so it gets one try and no second.
Status loginFromCache(TOKEN_CONTEXT& token, ROLES role) {
  Buffer value;
  TRY(copyCachedRolePin(token, role, value));
  const Status rv = osr_authenticateRole(token, role, value);
  if (rv != kOk) token.singleLogonMarker = kNoLoggedInUser;
  return osr_endFailedLogin(token, role, rv);
}

Status loginWithoutCache(TOKEN_CONTEXT& token, ROLES role, Ensure mode) {
  bool inLogin = false;
  // The card is asked, because the role may be logged in there without the flag being set. An
  // error counts as not logged in, unless the card is gone.
  if (const Status rv = osr_isInLogin(token, role, inLogin); rv != kOk) {
    return isCardLost(rv) ? rv : CKR_USER_NOT_LOGGED_IN;
  }
  if (inLogin) loginFlag(token, role) = true;
  // kVerify never leads to a prompt, and it succeeds here even when the card says that the role is
  // not logged in. A caller that needs the value, such as prepareChange, still has to fetch it
  // from the cache.
  if (inLogin || mode == Ensure::kVerify) return kOk;

  if (vkPropGetIntValue(kPropSilent) != 0) return osr_LoginRole(token, role, {});
  return cmIsCmckProcess() ? CKR_USER_NOT_LOGGED_IN : osr_promptLogin(getTokenFromContext(token), role);
}

}  // namespace

bool isLoginWithoutVerdict(Status rv) { return contains(kNoVerdict, rv); }

Status osr_authenticateRole(TOKEN_CONTEXT& token, ROLES role, ByteView value) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).secret("pin", value);
  return trace.run([&] {
    ROLES unblocksUser = ROLES_NONE;
    // Looked up before the value is presented, so that a failure here cannot follow a login that
    // the card has already accepted.
    TRY(osr_getPinUnblockRole(token, ROLES_PIN_USER, unblocksUser));
    TRY(presentValue(token, role, value));
    if (role == unblocksUser) token.setAdminLogin(true);
    markLoggedIn(token, role);
    return kOk;
  });
}

Status osr_LoginRole(TOKEN_CONTEXT& token, ROLES role, ByteView pin) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).secret("pin", pin);
  return trace.run([&] {
    if (!isRole(role)) return CKR_USER_TYPE_INVALID;  // that of a key is the card's word
    // Before anything of the PIN: a card that cannot prove itself, or a channel that cannot be had, is no wrong PIN.
    if (!token.osr.isNet) TRY(osr_decideChannelForPin(token));
    PIN_LINK_REC link;
    Status rv = osr_pinLinkGetRoleLink(token, role, link);
    if (rv == kOk) rv = loginAsTyped(token, role, link, pin);
    if (rv != kOk) {
      // Ends the login at both ends of a link, since one may have been accepted before the other
      // failed. The clean-up's own status is dropped, so `rv` stays the result.
      ignoreStatus(osr_endFailedLogin(token, link.exists() ? link.sourceRole : role, rv));
      if (link.exists()) ignoreStatus(osr_endFailedLogin(token, link.targetRole, rv));
    }
    return loginResult(rv);
  });
}

Status osr_autheticateLinkRoles(TOKEN_CONTEXT& token, bool cache, RoleLogin first, RoleLogin second) {
  const TraceScope trace(kRolesModule);
  trace.flag("cache", cache).hex("roleA", first.role).hex("roleB", second.role);
  return trace.run([&] {
    if (token.osr.isStaticProfile && first.role == ROLES_PIN_ADMIN) std::swap(first, second);
    const Status firstResult = osr_authenticateRole(token, first.role, first.value);
    // The second role is tried even when the first has failed, so a wrong PIN is presented to
    // both. Nothing is cached unless both were accepted.
    const Status secondResult = osr_authenticateRole(token, second.role, second.value);
    TRY(firstResult);
    TRY(secondResult);
    if (!cache) return kOk;
    TRY(osr_cacheRolePin(token, first.role, true, first.value));
    return osr_cacheRolePin(token, second.role, true, second.value);
  });
}

Status osr_ensureLoginRole(TOKEN_CONTEXT& token, ROLES role, Ensure mode) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("verify", mode == Ensure::kVerify);
  return trace.run([&] {
    if (token.osr.isVirtual && role == ROLES_PIN_USER) return ensureVirtualUser(token);
    AuthType authType = kAuthRegular;
    TRY(osr_howToAuthenticate(token, role, kNoPinAtHand, authType));
    if (authType == kAuthRegular && token.osr.isNet) return kOk;
    // The flag is enough for a regular login only. A role with a session PIN or a pad goes on to
    // the cache even when it is marked.
    if (authType == kAuthNoPin || (authType == kAuthRegular && loginFlag(token, role))) {
      trace.message(authType == kAuthNoPin ? "Role without PIN" : "transaction in logged-in state");
      return kOk;
    }
    return cachedRolePin(token, role) ? loginFromCache(token, role) : loginWithoutCache(token, role, mode);
  });
}

Status loginOnPinPad(TOKEN_CONTEXT& token, ROLES role) {
  // The user's entry yields a session PIN, which sessionPinFromPinPad caches. For other roles, or
  // with isNet, the pad only verifies and nothing is cached here.
  if (role == ROLES_PIN_USER && !token.osr.isNet) {
    SessionPin sessionPin;
    return sessionPinFromPinPad(token, role, sessionPin);
  }
  TRY(verifyOnPinPad(token, role, [&] { return osr_ppadVerify(token, role); }));
  markLoggedIn(token, role);
  return kOk;
}

Status sessionPinFromPinPad(TOKEN_CONTEXT& token, ROLES role, SessionPin& sessionPin) {
  TRY(verifyOnPinPad(token, role, [&] { return osr_ppadVerifyMS(token, role, sessionPin); }));
  // The card has taken back the one before, so this is the one that stands for the entry from now on.
  return role == ROLES_PIN_USER && !token.osr.isNet ? osr_cacheLoginPin(token, role, sessionPin) : kOk;
}

}  // namespace vornik
