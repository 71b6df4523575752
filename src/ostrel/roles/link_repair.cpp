/*
 * Completes link updates that were cut off between changing one role's PIN and the other's. Each
 * role may then hold its old or its new value, so both values are derived for both roles, logins
 * find out which one the card holds, and the roles that lag behind are changed. Only then is the
 * record settled, so that until that point a failed repair still finds it marked as broken. The
 * administrator can also repair the user's link by resetting both PINs, with no need to know what
 * they held. The order of the logins matters, as a wrong value can use up a try.
 */
#include "ostrel/roles/link_repair.h"

#include "ostrel/roles/link_update.h"
#include "ostrel/roles/link_values.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_change.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_unblock.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

enum class Holds { kOld, kNew };

// A role that holds one of two values.
struct Suspect {
  ROLES role;
  ByteView oldValue;
  ByteView newValue;
  Holds holds = Holds::kOld;

  bool isUnchanged() const { return equalInConstantTime(oldValue, newValue); }
  ByteView value(Holds which) const { return which == Holds::kOld ? oldValue : newValue; }
};

bool isWrongValue(Status rv) { return rv == kErrWrongPin || rv == CKR_PIN_INCORRECT; }

Status tryValue(TOKEN_CONTEXT& token, Suspect& suspect, Holds which) {
  TRY(osr_authenticateRole(token, suspect.role, suspect.value(which)));
  // With equal values a login proves nothing about the change, but none is needed either. Marking
  // the role as kNew makes bringUpToDate skip it.
  suspect.holds = suspect.isUnchanged() ? Holds::kNew : which;
  return kOk;
}

// The second value is tried only after a wrong PIN and only if it differs. Any other error, such
// as a lost card, says nothing about the value and is returned at once, and an equal value would
// merely cost another try.
Status tryBoth(TOKEN_CONTEXT& token, Suspect& suspect, Holds first) {
  const Status rv = tryValue(token, suspect, first);
  if (!isWrongValue(rv) || suspect.isUnchanged()) return rv;
  return tryValue(token, suspect, first == Holds::kOld ? Holds::kNew : Holds::kOld);
}

// Success and a lost card pass through unchanged, so the caller can still tell a removed card from
// a repair that failed. Everything else becomes CKR_FUNCTION_FAILED with the reason.
Status explain(Status rv, const char* reason) {
  return rv == kOk || isCardLost(rv) ? rv : refuse(CKR_FUNCTION_FAILED, reason);
}

// Leaves the role logged in.
Status bringUpToDate(TOKEN_CONTEXT& token, const Suspect& suspect) {
  if (suspect.holds == Holds::kNew) return kOk;
  TRY(osr_changePin(token, suspect.role, {suspect.oldValue, suspect.newValue}, kKeepRetryCount));
  // The change is followed by a login with the new value, because the next role's change or the
  // record's update may depend on it.
  return osr_authenticateRole(token, suspect.role, suspect.newValue);
}

// The source is changed first, so the administrator's value often tells the PUK's and spares it a try.
Status findPukValue(TOKEN_CONTEXT& token, const Suspect& admin, bool adminIsSource, Suspect& puk) {
  // An unchanged administrator is marked kNew without having been changed, so it gives no clue and
  // must be ruled out first. If it really moved as the second role, the PUK moved before it.
  if (!admin.isUnchanged() && admin.holds == Holds::kNew && !adminIsSource) {
    kTrace.message("Admin is second to be changed, so if admin was changed, PUK also should be changed");
    return explain(tryValue(token, puk, Holds::kNew), "Failed to login as PUK with new PIN");
  }
  if (admin.holds == Holds::kOld && adminIsSource) {
    kTrace.message("Admin is first to be changed, so if admin was not changed, PUK also should not be changed");
    return explain(tryValue(token, puk, Holds::kOld), "Failed to login as PUK with old PIN");
  }
  kTrace.message("Impossible to determine NEW or OLD PUK; Try Both");
  // Still open are an administrator that is the source and holds the new value, one that is the
  // target and holds the old value, and one whose value did not change. In each case the update
  // may have stopped before or after the PUK's change.
  return explain(tryBoth(token, puk, Holds::kNew),
                 "Failed to login as PUK with old and with new PIN; Possible corrupted");
}

// `role` must be one of the link's two. For any other the source role comes back.
ROLES partnerOf(const PIN_LINK_REC& link, ROLES role) {
  return link.sourceRole == role ? link.targetRole : link.sourceRole;
}

Status deriveAdminValues(TOKEN_CONTEXT& token, PIN_LINK_REC rec, const PinChange& admin, const PinChange& puk,
                         LinkValues& oldValues, LinkValues& newValues) {
  PIN_LINK_REC old;
  TRY(osr_pinLinkGetTarget(token, rec.targetRole, kLinkOld, old));
  // A value stretched with the record's own salt can be rebuilt only with the salt of its time.
  // The updating record carries the new salt, so without the old record the old value is out of
  // reach.
  if (!old.exists() && rec.state == kLinkUpdating && rec.uses(kDeriveOwnSalt)) {
    return refuse(CKR_FUNCTION_FAILED, "Missing required OLD record");
  }
  // Without an old record, or with one that starts from another role, the old values are derived
  // by the current record's scheme.
  if (old.sourceRole != rec.sourceRole) old = rec;
  TRY(osr_pinLinkDerive(token, old, true, admin.oldPin, oldValues));
  TRY(osr_pinLinkDerive(token, rec, true, admin.newPin, newValues));

  if (puk.oldPin.size() > kPinBlockSize || puk.newPin.size() > kPinBlockSize) return CKR_PIN_LEN_RANGE;
  const ROLES pukRole = partnerOf(rec, ROLES_PIN_ADMIN);
  // In these two states one of the PUK's values did not come from the administrator's, so what was
  // derived for it is replaced by what the caller gives.
  if (rec.state == kLinkUpdatingOldPuk) return oldValues.of(rec, pukRole).assign(puk.oldPin);
  if (rec.state == kLinkUpdatingNewPuk) return newValues.of(rec, pukRole).assign(puk.newPin);
  return kOk;
}

// A link that is left with a PUK, or a PIN, of the caller's choice is no link any more.
Status settleRecord(TOKEN_CONTEXT& token, const PIN_LINK_REC& rec) {
  return rec.state == kLinkUpdatingNewPuk ? osr_pinLinkClearTarget(token, rec.targetRole)
                                          : osr_pinLinkSetTarget(token, rec);
}

Status finishAdminUpdate(TOKEN_CONTEXT& token, const PIN_LINK_REC& rec, LinkValues& oldValues, LinkValues& newValues) {
  const ROLES pukRole = partnerOf(rec, ROLES_PIN_ADMIN);
  // The suspects only view the bytes in `oldValues` and `newValues`, which have to stay in place
  // until the end of the function.
  Suspect admin{ROLES_PIN_ADMIN, oldValues.of(rec, ROLES_PIN_ADMIN), newValues.of(rec, ROLES_PIN_ADMIN)};
  Suspect puk{pukRole, oldValues.of(rec, pukRole), newValues.of(rec, pukRole)};
  TRY(explain(tryBoth(token, admin, Holds::kOld),
              "Failed to login as Admin with old and with new PIN; Possible corrupted"));
  const bool adminIsSource = rec.sourceRole == ROLES_PIN_ADMIN;
  TRY(findPukValue(token, admin, adminIsSource, puk));

  // Source before target, as in the interrupted update. Should this run be cut off as well, the
  // conclusions in findPukValue still hold for the next one.
  TRY(bringUpToDate(token, adminIsSource ? admin : puk));
  TRY(bringUpToDate(token, adminIsSource ? puk : admin));
  // The last login may have been the PUK's, so the administrator logs in once more before the
  // record is written.
  TRY(osr_authenticateRole(token, admin.role, admin.newValue));
  TRY(settleRecord(token, rec));
  TRY(osr_cacheRolePin(token, admin.role, true, admin.newValue));
  return osr_cacheRolePin(token, puk.role, true, puk.newValue);
}

Status findBrokenLink(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec) {
  PIN_LINK_CONFIG config;
  TRY(osr_pinLinkGetConfig(token, config));
  // The parser also lets an earlier schema through, but a repair needs exactly the current one.
  if (config.schema != kLinkSchema) return refuse(CKR_FUNCTION_FAILED, "Incompatible schema");
  const PIN_LINK_REC* const broken = osr_pinLinkGetInvalidRecs(config, role);
  if (!broken) return CKR_FUNCTION_FAILED;
  rec = *broken;
  return kOk;
}

Status resetAndCache(TOKEN_CONTEXT& token, ROLES role, ByteView value) {
  TRY(osr_resetPIN(token, role, value, kKeepRetryCount));
  return osr_cacheRolePin(token, role, false, value);
}

// The roles have been logged in with what they hold.
Status finishUserUpdate(TOKEN_CONTEXT& token, const Suspect& source, const Suspect& target, ByteView newPin) {
  // A source with the new value needs only the target to catch up before the link is made again.
  // Otherwise both roles still hold their old values, and the cached ones let osr_pinLinkRoles
  // make the whole change with the new PIN.
  if (source.holds == Holds::kNew) {
    TRY(bringUpToDate(token, target));
    return osr_pinLinkRoles(token, {source.role, target.role});
  }
  TRY(osr_cacheRolePin(token, source.role, true, source.oldValue));
  TRY(osr_cacheRolePin(token, target.role, true, target.oldValue));
  return osr_pinLinkRoles(token, {.source = source.role, .target = target.role, .changePin = true, .pin = newPin});
}

Status repairUserLink(TOKEN_CONTEXT& token, const PinChange& user) {
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetDerivationTypeScheme(token, ROLES_PIN_USER, link));
  LinkValues oldValues;
  LinkValues newValues;
  TRY(osr_pinLinkDerive(token, link, true, user.oldPin, oldValues));
  TRY(osr_pinLinkDerive(token, link, true, user.newPin, newValues));

  Suspect source{link.sourceRole, oldValues.source, newValues.source};
  Suspect target{link.targetRole, oldValues.target, newValues.target};
  // A wrong PIN here leaves the link alone, since the user may simply have mistyped. Only a target
  // that refuses after the source has accepted shows that the two have come apart.
  TRY(tryBoth(token, source, Holds::kOld));
  // The source changes first, so one with the old value means a target with the old value, and a
  // single try is enough. After a changed source the target may hold either.
  const Status rv =
      source.holds == Holds::kOld ? tryValue(token, target, Holds::kOld) : tryBoth(token, target, Holds::kNew);
  // The two PINs have nothing to do with each other any more. Without the link each can at least be used.
  if (isWrongValue(rv)) ignoreStatus(osr_pinLinkClearTarget(token, link.targetRole));
  TRY(rv);
  return finishUserUpdate(token, source, target, user.newPin);
}

}  // namespace

Status osr_pinLinkFixAdminBroken(TOKEN_CONTEXT& token, const PinChange& admin, const PinChange& puk) {
  return TraceScope(kLinksModule).run([&] {
    PIN_LINK_REC rec;
    TRY(findBrokenLink(token, ROLES_PIN_ADMIN, rec));
    const bool pukFits =
        puk.oldPin.empty() == (rec.state == kLinkUpdating) && puk.newPin.empty() == (rec.state != kLinkUpdatingNewPuk);
    if (admin.oldPin.empty() || admin.newPin.empty() || !pukFits) return CKR_ARGUMENTS_BAD;
    return osr_pinLinkFixUpdateState(token, rec, admin, puk);
  });
}

Status osr_pinLinkFixUpdateState(TOKEN_CONTEXT& token, const PIN_LINK_REC& rec, const PinChange& admin,
                                 const PinChange& puk) {
  const TraceScope trace(kLinksModule);
  trace.dec("state", rec.state);
  return trace.run([&] {
    LinkValues oldValues;
    LinkValues newValues;
    TRY(deriveAdminValues(token, rec, admin, puk, oldValues, newValues));
    const Status rv = finishAdminUpdate(token, rec, oldValues, newValues);
    // Both roles are logged out whether or not the repair succeeded, and the repair's error is
    // reported ahead of the logout's.
    return firstFailure(rv, osr_unauthenticateRole(token, rec.sourceRole | rec.targetRole));
  });
}

Status osr_pinLinkFixUserBrokenByAdmin(TOKEN_CONTEXT& token, ByteView currentAdmin, ByteView newUser,
                                       ByteView newLinked) {
  return TraceScope(kLinksModule).run([&] {
    PIN_LINK_REC rec;
    TRY(findBrokenLink(token, ROLES_PIN_USER, rec));
    LinkValues values;
    // In this state the two PINs were chosen separately, so both come from the caller. In the
    // others the linked value follows from the user's PIN and `newLinked` is not used.
    if (rec.state == kLinkUpdatingNewPuk) {
      TRY(values.of(rec, ROLES_PIN_USER).assign(newUser));
      TRY(values.of(rec, partnerOf(rec, ROLES_PIN_USER)).assign(newLinked));
    } else {
      TRY(osr_pinLinkDerive(token, rec, true, newUser, values));
    }
    // Catches a PIN that the caller left out before the administrator logs in and anything on the
    // card is altered.
    if (values.source.empty() || values.target.empty()) return CKR_ARGUMENTS_BAD;

    // The resets take no old value and rest on this login instead. The record is settled last, so
    // if the second reset fails it is still marked as broken and the call can be repeated.
    TRY(osr_loginSo(token, currentAdmin));
    TRY(resetAndCache(token, rec.sourceRole, values.source));
    TRY(resetAndCache(token, rec.targetRole, values.target));
    return settleRecord(token, rec);
  });
}

Status osr_pinLinkFixUserBroken(TOKEN_CONTEXT& token, const PinChange& user) {
  return TraceScope(kLinksModule).run([&] {
    const Status rv = repairUserLink(token, user);
    // Every role is logged out after success and failure alike. That nobody was logged in is not
    // an error here.
    return firstFailure(rv, allowStatus(CKR_USER_NOT_LOGGED_IN, osr_LogoutRole(token, kEveryRole)));
  });
}

}  // namespace vornik
