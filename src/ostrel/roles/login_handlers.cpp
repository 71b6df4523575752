/*
 * Turns the engine's login, logout and login-state requests into work on roles. A login through
 * osr_loginRole passes the format check and the link check before the PIN is handed on, so an
 * unsound card costs no try. Remembered retry counts are dropped afterwards wherever the card's
 * counters may have moved. Login state comes from the token's flags and cached PINs, except that
 * with single logon the card itself may be asked about the user.
 */
#include "ostrel/roles/login_handlers.h"

#include "ostrel/keys/key_id.h"
#include "ostrel/net/net_card.h"
#include "ostrel/objects/container_map.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/pin_retries.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/verify.h"
#include "pkcs11/token/single_logon.h"
#include "property/property.h"

namespace vornik {
namespace {

// A linked role is logged in together with the user or the administrator, never by itself.
Status requireOwnLogin(TOKEN_CONTEXT& token, ROLES role) {
  // For the user, the link itself must be valid. A lost card keeps its own code, while every other
  // failure becomes CKR_FUNCTION_FAILED.
  if (role == ROLES_PIN_USER) {
    const Status rv = osr_pinLinkCheckValidUser(token);
    return rv == kOk || isCardLost(rv) ? rv : CKR_FUNCTION_FAILED;
  }
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetRoleLink(token, role, link));
  // The user has returned above, so this turns away a linked role other than the administrator
  // before its PIN could cost a try.
  return link.exists() && role != ROLES_PIN_ADMIN ? CKR_USER_TYPE_INVALID : kOk;
}

// A login moves the counters of both ends of a link.
void forgetRetriesOfLink(TOKEN_CONTEXT& token, ROLES role) {
  PIN_LINK_REC link;
  // A failed lookup is not reported, since the caller already has its result. When no link is
  // found, the count of the role itself is still dropped.
  ignoreStatus(osr_pinLinkGetRoleLink(token, role, link));
  forgetRetries(token, link.exists() ? link.sourceRole : role);
  if (link.exists()) forgetRetries(token, link.targetRole);
}

// True only when the lookup succeeds and yields an empty PIN. A failed lookup is no withdrawal, so
// the card is still asked.
bool isSingleLogonWithdrawn(TOKEN_CONTEXT& token) {
  SingleLogonPin pin;
  return tokenSingleLogonGetPin(getTokenFromContext(token), pin) == kOk && pin.empty();
}

// With single logon, the login may be another process's, and so may the logout.
bool isLoggedInElsewhere(TOKEN_CONTEXT& token) {
  if (token.osr.isVirtual || token.userLogin || (token.osr.isNet && !isNetService7(token))) return false;
  return !isSingleLogonWithdrawn(token) && isLoggedInOnCard(token, ROLES_PIN_USER);
}

LoginState loginStateOf(TOKEN_CONTEXT& token, ROLES role) {
  if (role == ROLES_PIN_USER && isSingleLogonOn()) {
    if (!isLoggedInElsewhere(token)) return LoginState::kLoggedOut;
    // The flag lets a later logout reach the card, because unauthenticate in the logout code skips
    // a role whose flag is clear.
    loginFlag(token, role) = true;
  }
  if (loginFlag(token, role)) return LoginState::kLoggedIn;
  // A cached PIN is a state of its own here, but osr_checkLoginState reports it as true, since it
  // tests for anything other than kLoggedOut.
  return cachedRolePin(token, role) ? LoginState::kPinCached : LoginState::kLoggedOut;
}

}  // namespace

Status osr_checkValidFormatInternal(TOKEN_CONTEXT& token) {
  TRY(osr_checkProfile(token));
  const Status rv = osr_pinLinkCheckValidAdmin(token);
  // Only CKR_DATA_INVALID from the link check is translated. Every other failure reaches the
  // caller unchanged.
  return rv == CKR_DATA_INVALID ? CKR_DEVICE_ERROR : rv;
}

Status getSoRole(TOKEN_CONTEXT& token, ROLES& role) {
  role = ROLES_PIN_ADMIN;
  // Without the property the role stays the administrator and no lookup is made. With it the
  // lookup may leave ROLES_NONE, which ends in CKR_USER_TYPE_INVALID.
  if (vkPropGetIntValue(kPropMultiSlotSupport) != 0) TRY(osr_getPinUnblockRole(token, ROLES_PIN_USER, role));
  return role != ROLES_NONE ? kOk : CKR_USER_TYPE_INVALID;
}

Status osr_loginRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, ByteView pin) {
  const TraceScope trace(kHandlerModule);
  trace.hex("userType", userType);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(requireRole(userType, role));
    // Both counts are taken before the login, because a successful one resets the card's counter
    // and would hide that tries had been used.
    const int maximum = osr_formatGetRolePINRetries(token, role, RetryCount::kMaximum);
    const int left = osr_formatGetRolePINRetries(token, role, RetryCount::kLeft);
    TRY(osr_checkValidFormatInternal(token));
    TRY(requireOwnLogin(token, role));

    const Status rv = osr_LoginRole(token, role, pin);
    // A success with all tries left moves nothing, so the remembered counts stay. With 2 of 3
    // left, a success puts the counter back to 3 and the remembered 2 would be stale. A failed
    // login drops them in any case.
    if (rv != kOk || left < maximum) forgetRetriesOfLink(token, role);
    return rv;
  });
}

Status osr_loginUser(TOKEN_CONTEXT& token, ByteView pin) {
  return TraceScope(kHandlerModule).run([&] { return osr_loginRole(token, CKU_USER, pin); });
}

Status osr_loginSo(TOKEN_CONTEXT& token, ByteView pin) {
  return TraceScope(kHandlerModule).run([&] {
    TRY(osr_checkValidFormatInternal(token));
    ROLES role = ROLES_NONE;
    TRY(getSoRole(token, role));
    const Status rv = osr_loginRole(token, osr_roleToUserType(role), pin);
    // osr_loginRole drops counts only for some outcomes, and for the role that it was given. That
    // role may be another one than the administrator, whose count is therefore dropped here
    // whatever the result.
    forgetRetriesOfLink(token, ROLES_PIN_ADMIN);
    return rv;
  });
}

Status osr_loginSoKey(TOKEN_CONTEXT& token, ByteView response) {
  return TraceScope(kHandlerModule).run([&] {
    // A response of the wrong length is turned away before the card hears of it, so no try is
    // spent and no login state changes.
    if (response.size() != kChallengeSize) return CKR_ARGUMENTS_BAD;
    // An answer that cannot be trusted leaves the outcome unknown, so the card may well have the administrator in.
    const Status rv = osr_endFailedLogin(token, ROLES_PIN_ADMIN, verifyResponse(token, ROLES_PIN_ADMIN, response));
    forgetRetries(token, ROLES_PIN_ADMIN);
    if (rv == kOk) markLoggedIn(token, ROLES_PIN_ADMIN);
    return rv == kErrAccessDenied ? CKR_PIN_INCORRECT : rv;
  });
}

Status osr_ensureUserLogin(TOKEN_CONTEXT& token) {
  return TraceScope(kHandlerModule).run([&] {
    TRY(osr_checkValidFormatInternal(token));
    return osr_ensureLoginRole(token, ROLES_PIN_USER, Ensure::kVerify);
  });
}

Status osr_ensureSoLogin(TOKEN_CONTEXT& token) {
  return TraceScope(kHandlerModule).run([&] {
    TRY(osr_checkValidFormatInternal(token));
    return osr_ensureLoginRole(token, ROLES_PIN_ADMIN, Ensure::kLogin);
  });
}

Status osr_logout(TOKEN_CONTEXT& token, CK_USER_TYPE userType) {
  const TraceScope trace(kHandlerModule);
  trace.hex("userType", userType);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    // A user type that names no role returns here, before any login is forgotten. For kAllUsers
    // the role stays ROLES_NONE, and kEveryRole takes its place in the set below.
    if (userType != kAllUsers) TRY(requireRole(userType, role));
    PIN_LINK_REC link;
    Status rv = osr_checkValidFormatInternal(token);
    if (rv == kOk) rv = osr_pinLinkGetRoleLink(token, role, link);

    // The role that was logged in with this one goes with it.
    const RoleSet roles = userType == kAllUsers ? kEveryRole : role | link.sourceRole | link.targetRole;
    // osr_LogoutRole forgets the logins itself. On the other path the card is not asked to log
    // anybody out, so the token's own state is cleared separately and the earlier failure is
    // returned.
    if (rv == kOk) return osr_LogoutRole(token, roles);
    forgetLogins(token, roles);
    return rv;
  });
}

Status osr_getLoginStateRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, LoginState& state) {
  const TraceScope trace(kHandlerModule);
  trace.hex("userType", userType);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(requireRole(userType, role));
    state = loginStateOf(token, role);
    trace.dec("*login_state", state);
    return kOk;
  });
}

Status osr_checkLoginState(TOKEN_CONTEXT& token, bool* user, bool* admin) {
  const TraceScope trace(kHandlerModule);
  return trace.run([&] {
    // Either pointer may be null, and that role is then not looked up. The assignment sits inside
    // the trace argument, so removing the trace call would remove the result as well.
    if (user) trace.flag("*user", *user = loginStateOf(token, ROLES_PIN_USER) != LoginState::kLoggedOut);
    if (admin) trace.flag("*admin", *admin = loginStateOf(token, ROLES_PIN_ADMIN) != LoginState::kLoggedOut);
    return kOk;
  });
}

Status osr_Rsa2ndAuthLogin(TOKEN_CONTEXT& token, EngineHandle key, ByteView pin) {
  const TraceScope trace(kHandlerModule);
  trace.handle("handle", key);
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    const OBJ_TYPES type = handleType(key);
    if (type == kObjSwysCertificate || type == kObjSwysCaCertificate) return CKR_OBJECT_HANDLE_INVALID;
    // An object that is neither a certificate refused above nor a private key needs no second
    // login: it succeeds, and the PIN is not used.
    if (type != kObjRsaPrivateKey && type != kObjEcPrivateKey) return kOk;
    CardKey cardKey;
    // The key names its owning role, so the PIN is tried against that role, which need not be the
    // user.
    TRY(keyOfHandle(token, key, cardKey));
    return osr_LoginRole(token, cardKey.role, pin);
  });
}

Status osr_Rsa2ndAuthLogout(TOKEN_CONTEXT& token) {
  return TraceScope(kHandlerModule).run([&] {
    TRY(osr_checkValidFormatInternal(token));
    // Only the second authentication is dropped. The role flags, the cached PINs and the login on
    // the card stay as they are.
    token.secondAuth.reset();
    return kOk;
  });
}

}  // namespace vornik
