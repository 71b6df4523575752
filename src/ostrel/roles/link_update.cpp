/*
 * Moves both roles of a link to new values made from one secret and records the link in the card's
 * file. updateLink makes its checks and derives the values before changeBoth touches the card.
 * changeBoth then keeps a fixed order: find an unblocker or collect the old values, mark the link
 * as updating, set the source, set the target, mark the link as valid. A failure between the two
 * marks leaves the first one in the file, except where the card refused the source's new value.
 */
#include "ostrel/roles/link_update.h"

#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/link_values.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_change.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/pin_unblock.h"
#include "ostrel/roles/role_trace.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

// One role of the link, on its way from one value to the next.
struct LinkEnd {
  ROLES role;
  // A view into the LinkValues that updateLink holds, which must outlive this struct.
  ByteView newValue;
  Buffer oldValue = {};  // empty when the role is to be unblocked
};

Status requireRegularLogin(TOKEN_CONTEXT& token, ROLES role) {
  AuthType authType = kAuthRegular;
  TRY(osr_howToAuthenticate(token, role, kNoPinAtHand, authType));
  return authType & kAuthRegular ? kOk : kErrWrongState;
}

// `a` is the record in the file and `b` the new one, and the order counts, because only the roles
// of `b` are looked at. For example, a source stored as typed may give way to one with a fixed
// salt if the new source is ROLES_PIN_ADMIN. Default values on either side are compatible with
// everything.
bool areCompatible(const PIN_LINK_REC& a, const PIN_LINK_REC& b) {
  const bool equal = a.sourceDerivation == b.sourceDerivation && a.targetDerivation == b.targetDerivation;
  const bool sourceAsTyped = a.sourceDerivation == kDeriveAsTyped || b.sourceDerivation == kDeriveAsTyped;
  const bool targetAsTyped = a.targetDerivation == kDeriveAsTyped || b.targetDerivation == kDeriveAsTyped;
  return equal || a.hasDefaultValues() || b.hasDefaultValues() || (b.sourceRole == ROLES_PIN_ADMIN && sourceAsTyped) ||
         (b.targetRole == ROLES_PIN_ADMIN && targetAsTyped);
}

Status checkAgainstFile(PIN_LINK_CONFIG& config, const PIN_LINK_REC& link) {
  // The new source must not be the target of a record already there, or an update of that link
  // would change this one's source on its own.
  if (findRow(config.pinLink, link.sourceRole, &PIN_LINK_REC::targetRole)) {
    return refuse(kErrInvalidData, "Invalid state: SOURCE exist as TARGET");
  }
  const PIN_LINK_REC* const existing = osr_pinLinkEnumTarget(config, link.targetRole, kLinkValid);
  if (!existing) return kOk;
  if (!areCompatible(*existing, link)) {
    return refuse(kErrIncompatibleLink, "Invalid state: record exists with incompatible derivation type");
  }
  if (existing->sourceRole != link.sourceRole) {
    return refuse(kErrInvalidData, "Invalid state: source not compatible to existing source");
  }
  return kOk;
}

// An empty value is one that has not been derived.
Status checkPolicy(TOKEN_CONTEXT& token, ROLES role, PinDerivation derivation, ByteView value) {
  if (role == ROLES_PIN_ADMIN) return kOk;
  PIN_POLICY policy;
  TRY(osr_getPinPolicy(token, role, policy));
  TRY(pinLinkCheckPPDerivation(derivation, policy));
  return checkNewPin(token, role, value);
}

// The administrator need only be logged in, but a PUK goes into the command.
Status canBeUnblocked(TOKEN_CONTEXT& token, ROLES role, bool& can) {
  ROLES by = ROLES_NONE;
  TRY(osr_getPinUnblockRole(token, role, by));
  can = by != ROLES_NONE && (by == ROLES_PIN_ADMIN ? loginFlag(token, by) || cachedRolePin(token, by)
                                                   : static_cast<bool>(cachedRolePin(token, by)));
  // A failed login only closes this way. It is not returned as an error, and chooseWay falls back
  // to a change with the old values.
  can = can && osr_ensureLoginRole(token, by, Ensure::kVerify) == kOk;
  return kOk;
}

Status prepareChange(TOKEN_CONTEXT& token, bool validateAdmin, LinkEnd& end) {
  if (validateAdmin) TRY(osr_ensureLoginRole(token, end.role, Ensure::kVerify));
  return copyCachedRolePin(token, end.role, end.oldValue);
}

Status chooseWay(TOKEN_CONTEXT& token, bool validateAdmin, LinkEnd& source, LinkEnd& target) {
  bool unblock = false;
  TRY(canBeUnblocked(token, source.role, unblock));
  // Both roles go the same way: if only the source can be unblocked, both are changed.
  if (unblock) TRY(canBeUnblocked(token, target.role, unblock));
  if (unblock) return kOk;
  TRY(prepareChange(token, validateAdmin, source));
  return prepareChange(token, validateAdmin, target);
}

Status setValue(TOKEN_CONTEXT& token, const LinkEnd& end, int maxRetries) {
  if (end.oldValue.empty()) return osr_resetPIN_regular(token, end.role, end.newValue, maxRetries);
  return osr_changePin(token, end.role, {end.oldValue, end.newValue}, maxRetries);
}

// A repair can derive the old values only with the record that made them, unless any record of its kind will do.
Status beginUpdate(TOKEN_CONTEXT& token, PIN_LINK_CONFIG config, PIN_LINK_REC link) {
  const PIN_LINK_REC* const existing = osr_pinLinkEnumTarget(config, link.targetRole, kLinkValid);
  PIN_LINK_REC old = existing ? *existing : PIN_LINK_REC{};
  // `old` has to be a copy, because this takes the target's records out of the configuration that
  // `existing` points into.
  removeLinks(config, link.targetRole);
  link.state = kLinkUpdating;
  TRY(addLink(config, link));
  if (old.uses(kDeriveDefault) || old.uses(kDeriveOwnSalt)) {
    old.state = kLinkOld;
    TRY(addLink(config, old));
  }
  return osr_pinLinkSetConfig(token, config);
}

Status changeBoth(TOKEN_CONTEXT& token, const LinkUpdate& update, const PIN_LINK_CONFIG& before,
                  const PIN_LINK_REC& link, const LinkValues& values) {
  LinkEnd source{link.sourceRole, values.source};
  LinkEnd target{link.targetRole, values.target};
  // Comes before beginUpdate, so that a value missing from the cache ends the call with the file
  // untouched.
  TRY(chooseWay(token, update.validateAdmin, source, target));

  TRY(beginUpdate(token, before, link));
  const Status rv = setValue(token, source, update.maxRetries);
  // The card has turned the new value down, so nothing has changed and nothing needs a repair.
  if (rv == CKR_PIN_INVALID || rv == kScardInvalidParameter) ignoreStatus(osr_pinLinkSetConfig(token, before));
  TRY(rv);
  // The source has its new value by now, so a failure here leaves the record as updating, even if
  // the PIN was refused. Restoring `before` would describe a value that the card no longer has.
  TRY(setValue(token, target, update.maxRetries));
  // After a change, both roles log in with their new values while the record still says updating.
  // Roles that were unblocked skip this.
  if (!source.oldValue.empty()) {
    TRY(osr_autheticateLinkRoles(token, false, {source.role, source.newValue}, {target.role, target.newValue}));
  }
  return osr_pinLinkSetTarget(token, link);
}

Status updateLink(TOKEN_CONTEXT& token, const LinkUpdate& update) {
  TRY(requireRegularLogin(token, update.source));
  TRY(requireRegularLogin(token, update.target));
  PIN_LINK_REC link;
  TRY(osr_pinLinkSelectDerivation(update.source, update.target, update.pin, link));
  PIN_LINK_CONFIG config;
  TRY(readLinksOrNone(token, config));
  TRY(osr_pinLinkCheckValidAdmin(token));
  TRY(checkAgainstFile(config, link));

  LinkValues values;
  if (update.changePin) {
    const Status rv =
        update.pin.empty() ? CKR_ARGUMENTS_BAD : osr_pinLinkDerive(token, link, false, update.pin, values);
    TRY(rv == CKR_BUFFER_TOO_SMALL ? CKR_PIN_LEN_RANGE : rv);
  }
  TRY(checkPolicy(token, link.sourceRole, link.sourceDerivation, values.source));
  TRY(checkPolicy(token, link.targetRole, link.targetDerivation, values.target));
  return update.changePin ? changeBoth(token, update, config, link, values) : osr_pinLinkSetTarget(token, link);
}

}  // namespace

Status osr_pinLinkRoles(TOKEN_CONTEXT& token, const LinkUpdate& update) {
  const TraceScope trace(kLinksModule);
  trace.hex("sourceRole", update.source).hex("targetRole", update.target).flag("validateAdmin", update.validateAdmin);
  trace.flag("changePin", update.changePin).secret("pin", update.pin).dec("maxRetries", update.maxRetries);
  return trace.run([&] {
    // One mask tests both ends. With the administrator as source the target's value is computed
    // from the key, so a record without a change would claim a relation that the card's values
    // need not have.
    if (!update.changePin && ((update.source | update.target) & (ROLES_PIN_ADMIN | osr_getPUKRole(token)))) {
      return refuse(CKR_ARGUMENTS_BAD,
                    "changePin can not be FLASE with source or target role set to ROLES_PIN_ADMIN or to PUK");
    }
    return updateLink(token, update);
  });
}

}  // namespace vornik
