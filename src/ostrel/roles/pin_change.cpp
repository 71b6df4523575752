/*
 * Changes the PIN of a role, alone or together with the role it is linked to. osr_setPin takes
 * typed PINs, checks the new one against the policy and lets changeAndLogOut pick the way by the
 * link's state: a repair, a linked change, or a change of one role by values or on the PIN pad.
 * osr_changePin is the lower step, which takes values in the card's form and hands them to
 * osr_changeReferenceData. Cached values are dropped or replaced along the way, since an old one
 * would no longer log the role in.
 */
#include "ostrel/roles/pin_change.h"

#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/link_repair.h"
#include "ostrel/roles/link_update.h"
#include "ostrel/roles/link_values.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/md_reference_data.h"
#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/reference_data.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/role_value.h"
#include "ostrel/ui/notices.h"
#include "property/catalogue.h"

namespace vornik {
namespace {

// Proves the old PIN with the role of the link that may write the link's record.
Status loginForLinkedChange(TOKEN_CONTEXT& token, const PIN_LINK_REC& link, LinkValues& values) {
  // The source is preferred. Only when it is neither user nor administrator does the target log in
  // instead.
  const bool sourceMayWrite = link.sourceRole == ROLES_PIN_USER || link.sourceRole == ROLES_PIN_ADMIN;
  const ROLES role = sourceMayWrite ? link.sourceRole : link.targetRole;
  const LinkValue& value = values.of(link, role);

  // A PIN that has expired cannot log in, but it can be changed: to itself, for a start.
  if (role == ROLES_PIN_USER && !token.osr.isPlusCard) TRY(osr_changePin(token, role, {value, value}, kKeepRetryCount));
  TRY(osr_authenticateRole(token, role, value));
  // Both values are cached, each with its role's flag as it stands, so that osr_pinLinkRoles runs
  // with the two at hand. changeLinked drops them afterwards.
  TRY(osr_cacheRolePin(token, link.sourceRole, loginFlag(token, link.sourceRole), values.source));
  return osr_cacheRolePin(token, link.targetRole, loginFlag(token, link.targetRole), values.target);
}

Status changeLinked(TOKEN_CONTEXT& token, ROLES role, const PIN_LINK_REC& link, const PinChange& change,
                    int maxRetries) {
  if (link.joins(ROLES_PIN_ADMIN) && osr_ppadHasModify(token)) return CKR_USER_TYPE_INVALID;
  LinkValues values;
  // One typed PIN yields the current values of both roles.
  TRY(osr_pinLinkDeriveCurrentRole(token, role, change.oldPin, values));
  TRY(loginForLinkedChange(token, link, values));
  const Status rv = osr_pinLinkRoles(token, {.source = link.sourceRole,
                                             .target = link.targetRole,
                                             .changePin = true,
                                             .pin = change.newPin,
                                             .maxRetries = maxRetries});
  // The cached values belong to the old PIN, so they go whether or not the change succeeded.
  dropCachedRolePin(token, link.sourceRole);
  dropCachedRolePin(token, link.targetRole);
  return rv;
}

Status changeOnPinPad(TOKEN_CONTEXT& token, ROLES role) {
  // The new PIN is typed on the reader and does not reach the host, so there is nothing to put in
  // place of the old value.
  dropCachedRolePin(token, role);
  {
    const Balloon balloon(token, kPropPinPadNotify, BalloonTitle::kChangePin);
    // The status is held back until forgetRetries has run, because a failed attempt can change the
    // count too.
    const Status rv = osr_ppadModify(token, role, PinPadChange::kChange);
    forgetRetries(token, role);
    TRY(rv);
  }

  // Here the host keeps the must-change flag, and writing it takes a login.
  bool mustChange = false;
  if (token.osr.isStaticProfile) TRY(osr_getMustChangePinRole(token, role, mustChange));
  if (!mustChange) return kOk;
  const Balloon balloon(token, kPropPinPadNotify, BalloonTitle::kEnterPin);
  // The empty value is all the host can offer, as the new PIN is known to the pad alone.
  TRY(osr_authenticateRole(token, role, {}));
  if (role == ROLES_PIN_USER) TRY(osr_ensureLoginRole(token, role, Ensure::kVerify));
  recordNewPin(token, role);
  return kOk;
}

// Either both PINs are given or neither, and neither means the PIN pad. Typed PINs are turned into
// the card's form before they are sent, and it is the derived new value that gets cached.
Status changeUnlinked(TOKEN_CONTEXT& token, ROLES role, const PinChange& change, int maxRetries) {
  if (change.oldPin.empty() && change.newPin.empty()) return changeOnPinPad(token, role);
  if (change.oldPin.empty() || change.newPin.empty()) return kErrWrongState;
  Buffer oldValue;
  Buffer newValue;
  TRY(osr_deriveCurentRoleKeyValue(token, role, change.oldPin, oldValue));
  TRY(osr_deriveCurentRoleKeyValue(token, role, change.newPin, newValue));
  TRY(osr_changePin(token, role, {oldValue, newValue}, maxRetries));
  // A .NET card is logged in to by the caller alone, so a value that is cached for it would only pass for a login.
  if (token.osr.isNet && role != ROLES_PIN_ADMIN) return kOk;
  return osr_cacheRolePin(token, role, loginFlag(token, role), newValue);
}

Status changeAndLogOut(TOKEN_CONTEXT& token, ROLES role, AuthType authType, const PinChange& change, int maxRetries) {
  CcLinkStatus linkStatus = kCcUnlinked;
  TRY(osr_pinLinkGetCCStatus(token, linkStatus));
  PIN_LINK_REC link;
  TRY(getIntendedLink(token, role, link));
  // An update of the user that broke off halfway is repaired with the PINs at hand, and this path
  // returns without the logout below. The same status with a link that is not broken is refused.
  if (linkStatus == kCcUserUpdating && link.isBroken()) return osr_pinLinkFixUserBroken(token, change);
  if (linkStatus != kCcUnlinked && linkStatus != kCcLinked) {
    return refuse(CKR_FUNCTION_FAILED, "Inconsistent function state");
  }

  // The card's status is not enough: on a linked card, a role that has no link of its own still
  // changes alone.
  const bool linked = linkStatus == kCcLinked && link.exists();
  if (linked && authType == kAuthPinPad) return refuse(CKR_FUNCTION_FAILED, "Linked PIN cannot be changed via PIN PAD");
  const Status rv =
      linked ? changeLinked(token, role, link, change, maxRetries) : changeUnlinked(token, role, change, maxRetries);
  // A virtual card keeps its login after a success. After a failure it is logged out like the
  // others.
  if (token.osr.isVirtual && rv == kOk) return kOk;
  // The logout runs even when the change failed, and the error of the change is the one reported.
  // For a linked pair both roles are passed in one mask.
  return firstFailure(rv, osr_unauthenticateRole(token, linked ? link.sourceRole | link.targetRole : role));
}

}  // namespace

Status osr_changePin(TOKEN_CONTEXT& token, ROLES role, const PinChange& values, int maxRetries) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    AuthType authType = kAuthRegular;
    TRY(osr_howToChangePin(token, role, false, values.oldPin.size(), values.newPin.size(), authType));
    if (authType != kAuthRegular && authType != kAuthPinPad) return CKR_FUNCTION_FAILED;
    // A PIN pad is an accepted method, yet the values are required all the same, as this call has
    // no way to ask for them.
    if (values.oldPin.empty() || values.newPin.empty()) return kErrWrongState;
    return osr_changeReferenceData(token, PinOperation::kChange, role, values, maxRetries);
  });
}

Status osr_setPin(TOKEN_CONTEXT& token, ROLES role, const PinChange& change, int maxRetries) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).secret("oldPin", change.oldPin).secret("newPin", change.newPin);
  trace.dec("maxRetries", maxRetries);
  return trace.run([&] {
    AuthType authType = kAuthRegular;
    TRY(osr_howToChangePin(token, role, false, change.oldPin.size(), change.newPin.size(), authType));
    TRY(checkNewPin(token, role, change.newPin));
    const Status rv = changeAndLogOut(token, role, authType, change, maxRetries);
    // Only the change itself is translated; errors of the method choice and of the policy check
    // reach the caller unaltered.
    return rv == kErrAccessDenied ? CKR_DEVICE_ERROR : rv;
  });
}

}  // namespace vornik
