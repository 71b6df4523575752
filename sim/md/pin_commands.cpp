// Changing and unblocking PINs, and the data objects that describe them.

#include <optional>

#include "sim/common/bytes.h"
#include "sim/common/tlv.h"
#include "sim/md/commands.h"
#include "sim/md/pin_entry.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr Tag kPinTag = 0xA0;
constexpr Tag kPinUpdateTag = 0xFF20;
constexpr Tag kReferenceTag = 0x83;
constexpr Tag kCountersTag = 0xDF21;
constexpr Tag kMaxTriesTag = 0xDF3C;
constexpr Tag kPolicyTag = 0xDF3F;
constexpr Tag kTryLimitTag = 0xDF42;

// The bits of P1. Only a plus card knows those of the try limit and of the PIN pad.
constexpr uint8_t kChangeHasTryLimit = 0x02;
constexpr uint8_t kUnblockByAdmin = 0x10;
constexpr uint8_t kFromPad = 0x40;
constexpr uint8_t kUnblockHasTryLimit = 0x80;

// In putPinInformation this value leaves the limit alone, as if the object were absent.
constexpr uint8_t kKeepTryLimit = 0xFF;
constexpr uint8_t kUnlimitedUses = 0xFF;
constexpr uint8_t kPinAccessMode = 0x70;  // three conditions: change, unblock, verify

// The PINs are views of the command's data, so the command must outlive the update. The proof
// stays empty when the administrator unblocks.
struct PinUpdate {
  std::optional<int> tryLimit;
  ByteView proof;  // the old PIN or the PUK
  ByteView newPin;
};

PinUpdate parsePlusUpdate(const Command& command, bool hasTryLimit, bool hasProof) {
  // The data holds an optional limit byte, an optional length byte with the proof, and then the
  // new PIN up to the end. With limit and proof, 03 04 31 32 33 34 35 36 37 38 sets the limit to
  // 3, proves 1234 and sets 5678.
  Cursor data(command.data);
  PinUpdate update;
  if (hasTryLimit) update.tryLimit = data.byte();
  if (hasProof) update.proof = data.take(data.byte());
  update.newPin = data.rest();
  if ((command.p1 & kFromPad) == 0) return update;
  return {update.tryLimit, withoutTrailing(update.proof, kPadFiller), withoutTrailing(update.newPin, kPadFiller)};
}

PinUpdate parsePaddedUpdate(const Command& command, bool hasProof) {
  Cursor data(command.data);
  PinUpdate update;
  if (hasProof) update.proof = withoutTrailing(data.take(kPinFieldSize), 0);
  update.newPin = withoutTrailing(data.take(kPinFieldSize), 0);
  // Exactly 32 bytes fit with a proof and 16 without one; anything after the fields is refused.
  require(data.empty(), sw::kWrongLength);
  return update;
}

// `form` is P1 without the bit of a try limit or of the PIN pad.
PinUpdate parseUpdate(const State& state, const Command& command, uint8_t form, uint8_t tryLimitBit) {
  const bool isPlus = state.model.isPlus();
  require(((command.cla & cla::kProprietary) != 0) == isPlus, sw::kUnknownClass);
  // Leaves the bits of P1 that differ from the form. For an unblock by the administrator, P1 0x90
  // against form 0x10 leaves 0x80, the try limit bit. A change with P1 0x42 leaves two bits, which
  // match neither option, so a try limit and a PIN pad cannot be combined.
  const int extra = command.p1 ^ form;
  require(extra == 0 || (isPlus && (extra == tryLimitBit || extra == kFromPad)), sw::kWrongParameters);
  requirePinChannel(state, command, pinRole(state, command));

  const bool hasProof = form != kUnblockByAdmin;
  return isPlus ? parsePlusUpdate(command, extra == tryLimitBit, hasProof) : parsePaddedUpdate(command, hasProof);
}

void requirePolicy(State& state, PolicyError error) {
  // Stored before the refusal, so that getPolicyError can report the reason afterwards. A check
  // that passes resets it to kNone.
  state.selection.policyError = error;
  require(error == PolicyError::kNone, sw::kWrongData);
}

void requireValidTryLimit(State& state, int limit) {
  requirePolicy(state, Pin::isValidTryLimit(limit) ? PolicyError::kNone : PolicyError::kTryLimit);
}

// Plus cards check against the policy in the Pin, the others against the role's record in the
// policy file, or the factory defaults where that record is missing.
PolicyError checkNewPin(const State& state, Role role, ByteView newPin) {
  const Pin& pin = state.pins.at(role);
  const ByteView record = state.record(file::kPinPolicies, role, PinPolicy::kRecordSize);
  const PinPolicy filed = record.empty() ? PinPolicy() : PinPolicy::fromRecord(record);
  const PolicyError error = (state.model.isPlus() ? pin.policy : filed).check(newPin);
  if (error != PolicyError::kNone) return error;

  // A linked change begins by setting a PIN to its own value.
  if (state.model.isStaticProfile() && equal(newPin, pin.value)) return PolicyError::kNone;
  // Every card takes the history's depth from the file, where the host lifts it for an unblock.
  return pin.wasUsed(newPin, filed.history) ? PolicyError::kInHistory : PolicyError::kNone;
}

// Both checks come before the first change, so a refused PIN does not leave a new try limit
// behind. A blocked PIN stays at zero tries through setTryLimit and gets them back in replace,
// which is what unblocks it.
void applyUpdate(State& state, Role role, const PinUpdate& update) {
  if (update.tryLimit) requireValidTryLimit(state, *update.tryLimit);
  requirePolicy(state, checkNewPin(state, role, update.newPin));
  Pin& pin = state.pins.at(role);
  pin.setTryLimit(update.tryLimit.value_or(pin.tryLimit));
  pin.replace(update.newPin);
}

AccessRules pinRules(const Model& model, const Pin& pin) {
  const auto attribute = [](bool needsSecureMessaging) {
    const uint8_t needed = needsSecureMessaging ? condition::kSecureMessaging : condition::kAlways;
    return Bytes{kPinAccessMode, needed, needed, needed};
  };
  // Contact rules come first, then contactless. Only the interface that the model uses can show
  // the need for secure messaging; the other reads as always allowed.
  return {attribute(pin.needsSecureMessaging && !model.contactless),
          attribute(pin.needsSecureMessaging && model.contactless)};
}

}  // namespace

Answer changePin(State& state, const Command& command) {
  const PinUpdate update = parseUpdate(state, command, 0, kChangeHasTryLimit);
  const Role role = pinRole(state, command);
  // Checked ahead of countAttempt, which would answer a blocked PIN with kBlocked instead.
  require(!state.pins.at(role).isBlocked(), sw::kReferenceUnusable);
  // Throws on a wrong old PIN, so nothing below runs. A right one restores the tries even if the
  // policy then refuses the new PIN.
  countAttempt(state, role, equal(update.proof, state.pins.at(role).value));
  applyUpdate(state, role, update);
  state.selection.logins.insert(role);
  return {};
}

Answer unblockPin(State& state, const Command& command) {
  const uint8_t form = command.p1 & kUnblockByAdmin;
  const PinUpdate update = parseUpdate(state, command, form, kUnblockHasTryLimit);
  const Role role = pinRole(state, command);
  const Role unblocker = state.pins.at(role).unblocker;
  // P1 must name the kind of unblocker that the role really has, so a role that belongs to the PUK
  // holder cannot be unblocked through the administrator's form, nor the other way round.
  require((unblocker == kAdmin) == (form == kUnblockByAdmin), sw::kSecurityNotSatisfied);
  if (unblocker == kAdmin) {
    state.requireCondition(command, condition::kAdmin);
  } else {
    requirePinChannel(state, command, unblocker);  // the PUK is in the command too
    // The PUK has its own counter, and wrong ones use up the PUK holder's tries rather than those
    // of the blocked role.
    countAttempt(state, unblocker, equal(update.proof, state.pins.at(unblocker).value));
  }
  applyUpdate(state, role, update);
  state.selection.logins.insert(unblocker);
  // Unblocking does not log the role in: its new PIN has to be presented first, whereas changePin
  // logs in at once.
  state.selection.logins.erase(role);
  return {};
}

Answer getPinInformation(State& state, const Command& command) {
  const uint8_t reference = TlvList(command.data).inside(kPinTag).byte(kReferenceTag);
  // Goes through roleOf rather than pinRole, so the administrator's key can be described as well.
  const Role role = state.roleOf(reference);
  const Pin& pin = state.pins.at(role);
  const auto limit = static_cast<uint8_t>(pin.tryLimit);

  Bytes objects = join({tlvByte(kReferenceTag, reference), pinRules(state.model, pin).encode()});
  if (state.model.version.major >= 4) {
    append(objects,
           tlv(kCountersTag, Bytes{static_cast<uint8_t>(pin.triesLeft), kUnlimitedUses, kUnlimitedUses, limit}));
  }
  if (state.model.isPlus()) append(objects, join({tlvByte(kMaxTriesTag, limit), tlv(kPolicyTag, pin.policyBlock())}));
  return {tlv(kPinTag, objects)};
}

Answer putPinInformation(State& state, const Command& command) {
  require(state.model.isPlus(), sw::kFunctionUnsupported);
  state.requireCondition(command, condition::kAdmin);
  const TlvList objects = TlvList(command.data).inside(kPinUpdateTag);
  Pin& pin = state.pins.at(state.roleOf(objects.byte(kReferenceTag)));

  // Changes are made on a copy, which replaces the PIN only once its limit has proved valid. A
  // limit of 0 or 16 is thus refused with policy and counter unchanged.
  Pin updated = pin;
  if (objects.has(kPolicyTag)) updated.setPolicyBlock(objects.value(kPolicyTag, Pin::kPolicyBlockSize));
  // Applied after the policy block, so this object wins: a block with 5 tries and an object with 3
  // end at 3.
  if (objects.has(kTryLimitTag) && objects.byte(kTryLimitTag) != kKeepTryLimit) {
    updated.setTryLimit(objects.byte(kTryLimitTag));
  }
  requireValidTryLimit(state, updated.tryLimit);
  pin = updated;
  return {};
}

Answer getPolicyError(State& state, const Command& command) {
  // The caller chooses the tag through P1 and P2. Reading does not clear the error.
  return {tlvByte(command.parameters(), static_cast<uint8_t>(state.selection.policyError))};
}

}  // namespace sim::md
