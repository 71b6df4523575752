/*
 * Builds and sends the commands that change a PIN, unblock it or replace the administrator key.
 * The PIN commands share one builder and one sender, driven by small constants that describe each
 * variant; the administrator key is written as a data object instead. Each public function owns
 * the secret channel, so that it stays open for the steps after the command. Those steps bring the
 * login flags into line with the card and, for a PIN, record that a new one was set.
 */
#include "ostrel/roles/md_reference_data.h"

#include "ostrel/engine/card_queries.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/pin_validity.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/verify.h"
#include "tool/pcsc/status_words.h"

namespace vornik {
namespace {

constexpr uint16_t kTagAdminKeyTemplate = 0xA5;
constexpr uint16_t kTagAdminKey = 0xDF29;

// Describes one variant of a PIN command. p1WithLimit replaces p1 when a try limit is sent, and
// hasOldValue tells whether an old value goes ahead of the new one.
struct PinCommand {
  uint8_t ins;
  uint8_t p1;
  uint8_t p1WithLimit;  // only a plus card takes a try limit
  bool hasOldValue;
};

constexpr PinCommand kChange{kInsChangeReferenceData, 0x00, 0x02, true};
constexpr PinCommand kUnblockByPuk{kInsResetRetryCounter, 0x00, 0x80, true};
// No old value travels with this one: the right to unblock comes from the administrator's login.
constexpr PinCommand kUnblockByAdmin{kInsResetRetryCounter, 0x10, 0x90, false};

APDU buildCommand(const TOKEN_CONTEXT& token, const PinCommand& command, ROLES role, const PinChange& values,
                  int maxRetries) {
  const bool plus = token.osr.isPlusCard;
  // For kChange on a plus card with a limit of 5 and an old PIN of 6 bytes, P1 is 0x02 and the
  // data is 5, 6, the old PIN, the new PIN. With kKeepRetryCount, P1 is 0x00 and the data starts
  // at the 6.
  const bool withLimit = plus && maxRetries != kKeepRetryCount;
  APDU apdu = osr_command(token, command.ins, withLimit ? command.p1WithLimit : command.p1,
                          osr_getRolePinRef(token, role), kLeNone);
  if (plus) apdu.cla |= kClaProprietary;
  if (withLimit) apduAddByte(apdu, static_cast<uint8_t>(maxRetries));
  if (command.hasOldValue) {
    // The length of the old value tells a plus card where the new one begins.
    if (plus) apduAddByte(apdu, static_cast<uint8_t>(values.oldPin.size()));
    addPin(token, values.oldPin, apdu);
  }
  addPin(token, values.newPin, apdu);
  return apdu;
}

Status explainPolicyRefusal(TOKEN_CONTEXT& token) {
  PPERR error = PPERR_OK;
  // A failed query is ignored. If it leaves the error at PPERR_OK, the refusal is put down to the
  // PIN and not to the try limit.
  ignoreStatus(osr_getPPErrors(token, error));
  return error == PPERR_PIN_TRY_LIMIT ? kScardInvalidParameter : CKR_PIN_INVALID;
}

// The channel is the caller's, so that it lasts for what follows. `pukRole` is the role whose PIN is the old value,
// when that is not `role`.
Status sendCommand(TOKEN_CONTEXT& token, SecretChannel& channel, const PinCommand& command, ROLES role,
                   const PinChange& values, int maxRetries, ROLES pukRole = ROLES_NONE) {
  // The card would cut the two values apart in the wrong place.
  const size_t longest = token.osr.isPlusCard ? UINT8_MAX : kPinBlockSize;
  // A plus card gets the old length in one byte, hence the bound of 255; the others are bound by
  // the PIN block. A value that is too long returns before the channel is opened, so it costs no
  // try.
  if (values.oldPin.size() > longest || values.newPin.size() > longest) return CKR_PIN_LEN_RANGE;

  TRY(channel.openFor(role));
  // With a PUK the command carries the secrets of two roles, so the channel is opened for both,
  // and both are named when it is sent.
  if (pukRole != ROLES_NONE) TRY(channel.openFor(pukRole));
  // buildCommand puts the role's PIN reference into the command, so it has to be learned first.
  TRY(osr_learnPinRef(token, role));
  APDU apdu = buildCommand(token, command, role, values, maxRetries);
  const Status rv = osr_apduSendEx(token, kSmCase3 | kSmPinOf(role | pukRole), StatusWord::kKeep, apdu);
  // Forgotten before the result is looked at, because a command whose answer was lost may still
  // have moved the counter.
  forgetRetries(token, role);
  TRY(rv);
  if (apdu.status == kSwWrongData) return explainPolicyRefusal(token);
  // Only a change gives kErrPinBlocked for this status. The two reset commands leave it to the
  // general translation.
  if (apdu.status == kSwReferenceDataUnusable && command.ins == kInsChangeReferenceData) return kErrPinBlocked;
  return apduStatusToError(apdu.status);
}

}  // namespace

Status osrmd_changeReferenceData_changePin_admin(TOKEN_CONTEXT& token, ByteView newKey, int maxRetries) {
  return TraceScope(kRolesModule).run([&] {
    SecretChannel channel(token);
    TRY(channel.open());
    APDU apdu = putDataCommand(token);
    // The template is opened first, since the key and the optional try limit are both added inside
    // it. With kKeepRetryCount the limit is left out of the command.
    apduAddTag(apdu, kTagAdminKeyTemplate);
    apduAddInnerTag(apdu, kTagAdminKey, newKey);
    if (maxRetries != kKeepRetryCount) apduAddInnerTagByte(apdu, kTagAdminMaxTries, static_cast<uint8_t>(maxRetries));
    return osr_apduSend(token, kSmCase3 | kSmRequired | kSmPinOf(ROLES_PIN_ADMIN), apdu);
  });
}

Status osrmd_changeReferenceData_unblock_user_by_admin(TOKEN_CONTEXT& token, ROLES role, ByteView newPin,
                                                       int maxRetries) {
  return TraceScope(kRolesModule).run([&] {
    SecretChannel channel(token);
    TRY(sendCommand(token, channel, kUnblockByAdmin, role, {{}, newPin}, maxRetries));
    // The card has not verified the new PIN for this role, so a flag from an earlier login must
    // not outlive the unblocking.
    markLoggedOut(token, role);
    recordNewPin(token, role);
    return kOk;
  });
}

Status osrmd_changeReferenceData_changePin_user(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                int maxRetries) {
  return TraceScope(kRolesModule).run([&] {
    if (values.oldPin.empty()) return CKR_ARGUMENTS_BAD;
    SecretChannel channel(token);
    TRY(sendCommand(token, channel, kChange, role, values, maxRetries));
    loginFlag(token, role) = true;  // the card may count the change as a login, whatever comes of the next step
    // Verifying the new PIN at once is what leaves the role logged in. The channel opened for the
    // change is still alive here.
    TRY(osrmd_VerifyPinPTEx(token, role, values.newPin, {}));
    recordNewPin(token, role);
    return kOk;
  });
}

Status osr_changeReferenceData_unblock_user_by_PUK(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                   int maxRetries) {
  return TraceScope(kRolesModule).run([&] {
    ROLES pukRole = ROLES_NONE;
    TRY(osr_getPinUnblockRole(token, role, pukRole));
    if (pukRole == ROLES_NONE || values.oldPin.empty()) return CKR_ARGUMENTS_BAD;

    SecretChannel channel(token);
    const Status rv = sendCommand(token, channel, kUnblockByPuk, role, values, maxRetries, pukRole);
    // sendCommand forgets only the count of the unblocked role, but the PUK has a counter of its
    // own that the command may have moved.
    forgetRetries(token, pukRole);
    // A PUK that the card found wrong must not be taken from the cache again and cost another try.
    // Other failures say nothing about it, so it stays.
    if (rv == kErrWrongPin) dropCachedRolePin(token, pukRole);
    TRY(rv);
    markLoggedOut(token, role);
    TRY(osr_authenticateRole(token, pukRole, values.oldPin));
    recordNewPin(token, role);
    return kOk;
  });
}

void recordNewPin(TOKEN_CONTEXT& token, ROLES role) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  trace.run([&] {
    // The two records are independent: when the start time cannot be written, the PIN is still
    // marked as initialised.
    if (const Status rv = osr_setPinValidityStartTimeNOW(token, role); rv != kOk) {
      trace.hex("rv", rv).message("Validity start time of the new PIN not written");
    }
    if (const Status rv = osr_setPinInitializedFlag(token, role, true); rv != kOk) {
      trace.hex("rv", rv).message("New PIN not marked initialised");
    }
  });
}

}  // namespace vornik
