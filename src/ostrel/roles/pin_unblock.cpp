/*
 * Gives a role a new PIN on the authority of the role that may unblock it. osr_initPinRole settles
 * the role and the manner of entry and checks the PIN, and initPin then takes one of three ways:
 * both PINs of a link together, entry on the PIN pad, or a typed PIN. The typed way logs the
 * unblocking role in and then goes through osr_resetPIN, which can also be called by itself. The
 * steps share the token's login state, its cached PINs and its retry counts, so their order
 * matters.
 */
#include "ostrel/roles/pin_unblock.h"

#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/link_update.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/reference_data.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/ui/notices.h"
#include "property/property.h"

namespace vornik {
namespace {

// Turns ROLES_NONE into a refusal, so that callers can use `unblockRole` without a check of their
// own.
Status requireUnblockRole(TOKEN_CONTEXT& token, ROLES role, ROLES& unblockRole) {
  TRY(osr_getPinUnblockRole(token, role, unblockRole));
  return unblockRole != ROLES_NONE ? kOk : refuse(CKR_FUNCTION_FAILED, "Unblocking role not defined for this role");
}

Status unblockOnPinPad(TOKEN_CONTEXT& token, ROLES role, ROLES unblockRole) {
  // A PIN entered on the pad does not pass through the host, so the cached one would be out of
  // date after a success.
  dropCachedRolePin(token, role);
  const bool byAdmin = unblockRole == ROLES_PIN_ADMIN;
  const Status rv = osr_ppadModify(token, role, byAdmin ? PinPadChange::kUnblockByAdmin : PinPadChange::kUnblock);
  // The counts of both roles are dropped before the status is returned, since a failed attempt may
  // have used up a try.
  forgetRetries(token, role);
  forgetRetries(token, unblockRole);
  return rv;
}

Status requireUnblockedFrom(TOKEN_CONTEXT& token, ROLES role, const PIN_LINK_REC& adminLink) {
  ROLES unblockRole = ROLES_NONE;
  TRY(osr_getPinUnblockRole(token, role, unblockRole));
  if (adminLink.joins(unblockRole)) return kOk;
  return refuse(CKR_FUNCTION_FAILED, "Inconsistent PIN Mapping, User-Admin relationship");
}

Status initLinked(TOKEN_CONTEXT& token, const PIN_LINK_REC& link, const PIN_LINK_REC& adminLink, const NewPin& newPin) {
  // Both ends of the link are checked before a login is asked for, so a mapping that does not fit
  // costs the holder no PIN entry.
  TRY(requireUnblockedFrom(token, link.sourceRole, adminLink));
  TRY(requireUnblockedFrom(token, link.targetRole, adminLink));
  // The two PINs may be unblocked by different ends of the administrator's link, so both ends are
  // verified.
  TRY(osr_ensureLoginRole(token, adminLink.sourceRole, Ensure::kVerify));
  TRY(osr_ensureLoginRole(token, adminLink.targetRole, Ensure::kVerify));
  return osr_pinLinkRoles(token, {.source = link.sourceRole,
                                  .target = link.targetRole,
                                  .validateAdmin = true,
                                  .changePin = true,
                                  .pin = newPin.pin,
                                  .maxRetries = newPin.retryCounter});
}

Status initOnPinPad(TOKEN_CONTEXT& token, ROLES role, ROLES unblockRole) {
  // Only with the setting at 0 is the administrator logged in beforehand. With another value, or
  // another unblocking role, it is left to the pad's command.
  if (unblockRole == ROLES_PIN_ADMIN && vkPropGetIntValue(kPropPinPadUnlock) == 0) {
    TRY(osr_ensureLoginRole(token, unblockRole, Ensure::kLogin));
  }
  // Lives until the function returns, and so through the whole entry on the pad.
  const Balloon balloon(token, kPropPinPadNotify, BalloonTitle::kUnblockPin);
  TRY(unblockOnPinPad(token, role, unblockRole));
  return osr_setPinInitializedFlag(token, role, true);
}

Status initAsTyped(TOKEN_CONTEXT& token, ROLES role, ROLES unblockRole, const NewPin& newPin, ByteView puk) {
  // A PUK that was passed logs the unblocking role in directly. Without one, an existing login or
  // the usual way of getting one has to do.
  TRY(puk.empty() ? osr_ensureLoginRole(token, unblockRole, Ensure::kLogin) : osr_LoginRole(token, unblockRole, puk));
  TRY(osr_resetPIN(token, role, newPin.pin, newPin.retryCounter));
  TRY(osr_cacheRolePin(token, role, false, newPin.pin));
  // Asked for again so that the flag is written with the unblocking role logged in, whatever the
  // reset did to the login.
  TRY(osr_ensureLoginRole(token, unblockRole, Ensure::kLogin));
  return osr_setPinInitializedFlag(token, role, true);
}

// A link of the user's that is broken is whole again once both its PINs have been set.
Status initPin(TOKEN_CONTEXT& token, ROLES role, bool onPinPad, const NewPin& newPin, ByteView puk) {
  ROLES unblockRole = ROLES_NONE;
  TRY(osr_getPinUnblockRole(token, role, unblockRole));
  // Not requireUnblockRole, which would give CKR_FUNCTION_FAILED where this call answers
  // CKR_ARGUMENTS_BAD.
  if (unblockRole == ROLES_NONE) return refuse(CKR_ARGUMENTS_BAD, "No unblock role configured for this role");

  PIN_LINK_REC link;
  PIN_LINK_REC adminLink;
  TRY(getIntendedLink(token, role, link));
  TRY(osr_pinLinkGetRoleLink(token, unblockRole, adminLink));
  // Either both the role and its unblocking role are linked or neither is. A linked user under an
  // unlinked administrator is refused before any PIN is touched.
  if (link.exists() != adminLink.exists()) return refuse(CKR_FUNCTION_FAILED, "Inconsistent PIN Mapping");
  if (!puk.empty() && (link.exists() || !token.osr.isCC)) {
    return refuse(CKR_ARGUMENTS_BAD, "Passed PUK for non-CC token or in linked mode");
  }

  // initLinked needs the new PIN on the host to give it to both roles, so a link and the pad
  // exclude each other.
  if (link.exists()) return onPinPad ? CKR_FUNCTION_FAILED : initLinked(token, link, adminLink, newPin);
  return onPinPad ? initOnPinPad(token, role, unblockRole) : initAsTyped(token, role, unblockRole, newPin, puk);
}

}  // namespace

Status osr_resetPIN(TOKEN_CONTEXT& token, ROLES role, ByteView newPin, int maxRetries) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    ROLES unblockRole = ROLES_NONE;
    TRY(requireUnblockRole(token, role, unblockRole));
    AuthType authType = kAuthRegular;
    TRY(osr_howToChangePin(token, role, true, kNoPinAtHand, newPin.size(), authType));
    if (authType == kAuthRegular) return osr_resetPIN_regular(token, role, newPin, maxRetries);
    // The pad takes neither `newPin` nor `maxRetries`. Any manner other than these two is refused.
    return authType == kAuthPinPad ? unblockOnPinPad(token, role, unblockRole) : CKR_FUNCTION_FAILED;
  });
}

Status osr_resetPIN_regular(TOKEN_CONTEXT& token, ROLES role, ByteView newPin, int maxRetries) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    ROLES unblockRole = ROLES_NONE;
    TRY(requireUnblockRole(token, role, unblockRole));
    if (unblockRole == ROLES_PIN_ADMIN) {
      // The administrator's authority comes from this verification, so the first of the two PINs
      // below stays empty.
      TRY(osr_ensureLoginRole(token, unblockRole, Ensure::kVerify));
      return osr_changeReferenceData(token, PinOperation::kUnblockByAdmin, role, {{}, newPin}, maxRetries);
    }
    Buffer puk;
    // Any other role unblocks with its own PIN, sent as the PUK along with the new one. It has to
    // be in the cache by now, which is why initAsTyped logs that role in first.
    TRY(copyCachedRolePin(token, unblockRole, puk));
    return osr_changeReferenceData(token, PinOperation::kUnblockByPuk, role, {puk, newPin}, maxRetries);
  });
}

Status osr_initPinRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const NewPin& newPin, ByteView puk) {
  const TraceScope trace(kRolesModule);
  trace.hex("userType", userType).secret("pin", newPin.pin).secret("puk", puk);
  trace.dec("retryCounter", newPin.retryCounter).flag("toBeChange", newPin.toBeChange);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    TRY(requireRole(userType, role));
    AuthType authType = kAuthRegular;
    TRY(osr_howToChangePin(token, role, true, kNoPinAtHand, newPin.pin.size(), authType));
    // Checked before initPin, so a PIN that breaks the policy leads to no login and no reset.
    TRY(checkNewPin(token, role, newPin.pin));

    Status rv = initPin(token, role, authType == kAuthPinPad, newPin, puk);
    // Marked only after a success, and if the marking fails, that becomes the result although the
    // PIN is already set.
    if (rv == kOk && newPin.toBeChange) rv = osr_setChangePin(token, role, true);
    // Reached after a failed initPin too, which may have changed the counts.
    forgetRetries(token, role);
    return rv == kErrAccessDenied ? CKR_DEVICE_ERROR : rv;
  });
}

}  // namespace vornik
