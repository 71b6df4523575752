/*
 * Keeps the login flags of a token's roles and the PIN values that go with them. A value for the
 * user or the administrator lives in two places, the role-indexed array and the token's own
 * credential, and both are written and dropped together. New values go through
 * osr_setRolePinCache, which drops the old one, stores the copies and sets the flags last. Logging
 * in or out without a new value touches the flags through setLoginState.
 */
#include "ostrel/roles/pin_cache.h"

#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

// The second copy, which the token core reads. Null for the further roles.
ProtectedBuffer* credentialOf(TOKEN_CONTEXT& token, ROLES role) {
  if (role == ROLES_PIN_USER) return &token.userPin;
  return role == ROLES_PIN_ADMIN ? &token.adminPin : nullptr;
}

// The token's general login is cleared here once neither user nor administrator is logged in, and
// is not set here. A further role does not count for it.
void setLoginState(TOKEN_CONTEXT& token, ROLES role, bool loggedIn) {
  loginFlag(token, role) = loggedIn;
  if (role == ROLES_PIN_USER) token.setUserLogin(loggedIn);
  if (role == ROLES_PIN_ADMIN) token.setAdminLogin(loggedIn);
  if (!token.userLogin && !token.adminLogin) token.setLoggedIn(false);
}

// A failure of the second copy leaves the first in place, so the caller has to drop both.
Status storeCopies(TOKEN_CONTEXT& token, ROLES role, ByteView value) {
  TRY(token.osr.rolePins[osr_roleToIndex(role)].assign(value));
  ProtectedBuffer* const credential = credentialOf(token, role);
  return credential ? credential->assign(value) : kOk;
}

}  // namespace

bool& loginFlag(TOKEN_CONTEXT& token, ROLES role) { return token.osr.loginFlags[osr_roleToIndex(role)]; }

const ProtectedBuffer& cachedRolePin(const TOKEN_CONTEXT& token, ROLES role) {
  return token.osr.rolePins[osr_roleToIndex(role)];
}

Status osr_setRolePinCache(TOKEN_CONTEXT& token, ROLES role, bool sessionFlag, bool loggedIn, ByteView value) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("sessionFlag", sessionFlag).flag("loggedIn", loggedIn);
  return trace.run([&] {
    const bool isUser = role == ROLES_PIN_USER;
    if (sessionFlag && !isUser && !token.osr.isNet) return CKR_ARGUMENTS_BAD;

    // The old value goes before `value` is read, so `value` must not be a view of the role's own
    // cached copy.
    dropCachedRolePin(token, role);
    if (sessionFlag && isUser) {
      ProtectedBuffer& copy = getTokenFromContext(token).userPinCopy;
      copy.reset();
      TRY(copy.assign(value));
    }
    // The login flags stay as they were for an empty value.
    if (value.empty()) return kOk;

    if (const Status rv = storeCopies(token, role, value); rv != kOk) {
      dropCachedRolePin(token, role);
      return rv;
    }
    setLoginState(token, role, loggedIn);
    if (isUser) token.osr.pinPending = sessionFlag;
    return kOk;
  });
}

Status osr_cacheRolePin(TOKEN_CONTEXT& token, ROLES role, bool loggedIn, ByteView value) {
  return osr_setRolePinCache(token, role, false, loggedIn, value);
}

Status osr_cacheLoginPin(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin) {
  return osr_setRolePinCache(token, role, true, true, sessionPin);
}

Status copyCachedRolePin(const TOKEN_CONTEXT& token, ROLES role, Buffer& value) {
  const ProtectedBuffer& cached = cachedRolePin(token, role);
  return cached ? cached.copyTo(value) : CKR_USER_NOT_LOGGED_IN;
}

// The login flag is left alone: a role can be logged in with nothing cached.
void dropCachedRolePin(TOKEN_CONTEXT& token, ROLES role) {
  token.osr.rolePins[osr_roleToIndex(role)].reset();
  if (ProtectedBuffer* const credential = credentialOf(token, role)) credential->reset();
  if (role == ROLES_PIN_USER) token.osr.pinPending = false;
}

void markLoggedIn(TOKEN_CONTEXT& token, ROLES role) { setLoginState(token, role, true); }

void markLoggedOut(TOKEN_CONTEXT& token, ROLES role) {
  // The flag is tested before setLoginState clears it; in the other order the private cache would
  // not be freed.
  if (loginFlag(token, role)) vkCacheFree(token.privateCache);
  setLoginState(token, role, false);
}

}  // namespace vornik
