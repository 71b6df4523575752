/*
 * Ends logins on the card and clears what the token remembers of them. The login flags decide
 * which roles, apart from the administrator, get a logout command, so a login that the token did
 * not know of is first written into the flags when particular roles are named. osr_LogoutRole
 * works on the card first and then forgets locally whatever came of it, while
 * osr_unauthenticateRole does the card's part alone. A failed login bypasses the flags and goes to
 * logOutOnCard directly.
 */
#include "ostrel/roles/logout.h"

#include "ostrel/engine/card_queries.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/verify.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

Status osrmd_unauthenticateRole(TOKEN_CONTEXT& token, ROLES role) {
  if (role == ROLES_PIN_ADMIN) {
    // The card takes this for a failed login, so its answer says nothing.
    APDU apdu = adminKeyCommand(token, kVerifyLogout, ByteArray<kChallengeSize>{});
    // With StatusWord::kKeep the refusal stays in the command's status, which is not read here, so
    // only a failure to send comes back.
    return osr_apduSendEx(token, kSmCase3 | kSmNoOpening, StatusWord::kKeep, apdu);
  }
  SecretChannel channel(token);
  TRY(channel.openFor(role));
  TRY(osr_learnPinRef(token, role));
  APDU apdu = verifyQuery(token, role, kVerifyLogout);
  return osr_apduSend(token, cmIsCmckProcess() ? kSmCase3 | kSmNoRecovery : kSmCase3, apdu);
}

Status osrnet_unauthenticateRole(TOKEN_CONTEXT& token, ROLES role) {
  return role == ROLES_PIN_ADMIN ? osrnet_deauthenticateEx(token, role) : osrnet_roleLogout(token, role);
}

// On the card, whatever this token believes.
Status logOutOnCard(TOKEN_CONTEXT& token, ROLES role) {
  if (role != ROLES_PIN_ADMIN) {
    bool withoutPin = false;
    TRY(osr_isRoleWithoutPin(token, role, withoutPin));
    // Nothing can be ended for a role without a PIN, so no command is sent and its flag is left
    // alone. For the others the flag is cleared only once the card has succeeded.
    if (withoutPin) return kOk;
  }
  TRY(token.osr.isNet ? osrnet_unauthenticateRole(token, role) : osrmd_unauthenticateRole(token, role));
  markLoggedOut(token, role);
  return kOk;
}

Status unauthenticate(TOKEN_CONTEXT& token, ROLES role) {
  if (role != ROLES_PIN_ADMIN && !loginFlag(token, role)) return kOk;
  return logOutOnCard(token, role);
}

RoleSet flaggedRoles(TOKEN_CONTEXT& token) {
  RoleSet roles = 0;
  for (const ROLES role : rolesOfCard(token)) {
    if (loginFlag(token, role)) roles |= role;
  }
  return roles;
}

// The card may have a login that this token does not know of: another context's, or one from before it was bound anew.
// A role that the card does not have, or has blocked, is not logged in.
Status adoptLoginsOfCard(TOKEN_CONTEXT& token, RoleSet roles) {
  for (const ROLES role : rolesOfCard(token)) {
    // The administrator is left out because unauthenticate logs it out without looking at its
    // flag. A role already flagged needs no query.
    if ((roles & role) == 0 || role == ROLES_PIN_ADMIN || loginFlag(token, role)) continue;
    // The card's answer is written straight into the login flag, which unauthenticate reads next.
    TRY(osr_allowRefusal(token, osr_isInLogin(token, role, loginFlag(token, role))));
  }
  return kOk;
}

Status logOutRolesOnCard(TOKEN_CONTEXT& token, RoleSet roles) {
  if (roles != kEveryRole) {
    TRY(adoptLoginsOfCard(token, roles));
    return osr_unauthenticateRole(token, roles);
  }
  if (const RoleSet loggedIn = flaggedRoles(token); loggedIn != 0) return osr_unauthenticateRole(token, loggedIn);
  // With nobody flagged, a cached PIN alone makes the logout succeed, because osr_LogoutRole still
  // has something to forget.
  const bool hasCachedPin = std::ranges::any_of(token.osr.rolePins, [](const auto& pin) { return bool(pin); });
  return hasCachedPin ? kOk : CKR_USER_NOT_LOGGED_IN;
}

}  // namespace

Status osr_unauthenticateRole(TOKEN_CONTEXT& token, RoleSet roles) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", roles);
  return trace.run([&] {
    for (const ROLES role : rolesOfCard(token)) {
      if (roles & role) TRY(unauthenticate(token, role));
    }
    return kOk;
  });
}

Status osr_LogoutRole(TOKEN_CONTEXT& token, RoleSet roles) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", roles);
  return trace.run([&] {
    // A pending PIN counts as a login of the user. Without the flag, a logout of everybody would
    // pass the user over.
    if (token.osr.pinPending) loginFlag(token, ROLES_PIN_USER) = true;
    const Status rv = logOutRolesOnCard(token, roles);
    // This has to follow the card's part, since it clears the flags by which the roles to log out
    // are chosen.
    forgetLogins(token, roles);
    return rv;
  });
}

Status osr_endFailedLogin(TOKEN_CONTEXT& token, ROLES role, Status rv) {
  if (rv == kOk) return kOk;
  kTrace.hex("failed login of role", role);
  ignoreStatus(logOutOnCard(token, role));  // the failure that the caller gets is the login's
  // logOutOnCard clears the flag only when it gets through, so it is cleared here for a card that
  // failed as well.
  markLoggedOut(token, role);
  dropCachedRolePin(token, role);
  return rv;
}

void forgetLogins(TOKEN_CONTEXT& token, RoleSet roles) {
  // Going through kAllRoles, not rolesOfCard, keeps the clearing independent of which roles the
  // card is found to have.
  for (const ROLES role : kAllRoles) {
    if ((roles & role) == 0) continue;
    markLoggedOut(token, role);
    dropCachedRolePin(token, role);
  }
  // The private cache and the second authentication are not kept by role, so the logout of a
  // single role drops them whole.
  vkCacheFree(token.privateCache);
  token.secondAuth.reset();

  const bool user = (roles & ROLES_PIN_USER) != 0;
  const bool admin = (roles & ROLES_PIN_ADMIN) != 0;
  if (user && token.osr.isVirtual) token.osr.reader->virtualPin.reset();
  // The user's logout resets the marker only when it is kUserLoggedIn, whereas the administrator's
  // resets any nonzero one.
  if ((user && token.singleLogonMarker == kUserLoggedIn) || (admin && token.singleLogonMarker != 0)) {
    token.singleLogonMarker = kNoLoggedInUser;
  }
}

}  // namespace vornik
