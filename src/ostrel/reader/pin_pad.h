// PIN entry on a reader's own keypad. The reader puts the digits into our command; they never reach the host.
#pragma once

#include "ostrel/reader/pin_pad_structures.h"
#include "ostrel/roles/session_pin.h"

namespace vornik {

// False also when the reader cannot be asked. Modification counts only together with verification.
bool osr_ppadHasVerify(TOKEN_CONTEXT& token);
bool osr_ppadHasModify(TOKEN_CONTEXT& token);

// True for the maker's own PIN pad, which cannot carry secure messaging.
bool osr_ppadIsOwnReader(TOKEN_CONTEXT& token);

// The reader puts what is typed into its command and sends that in the clear, whether or not the card keeps its other
// commands in the channel: only the PIN's own conditions say whether it may go that way. kErrPinNeedsChannel when they
// want secure messaging.
Status osr_ppadRequirePlainPin(TOKEN_CONTEXT& token, ROLES role);

// The same for every PIN that a person types for `change`: the PUK too, when it unblocks the PIN.
Status osr_ppadRequirePlainPins(TOKEN_CONTEXT& token, ROLES role, PinPadChange change);

// The operations below ask the two above first, close the channel and set the role's login flag. They give
// CKR_FUNCTION_FAILED on a reader without the feature, CKR_PIN_INVALID when the person took too long, and otherwise
// apduPinPadStatusToError.
Status osr_ppadVerify(TOKEN_CONTEXT& token, ROLES role);

// Restarts the PIN's validity period. CKR_ARGUMENTS_BAD on a .NET card.
Status osr_ppadModify(TOKEN_CONTEXT& token, ROLES role, PinPadChange change);

// What a .NET card has for a session PIN when its PIN is entered on the PIN pad.
inline constexpr auto kNetPinPadSessionPin = [] {
  ByteArray<kNetSessionPinSize> pin{};
  pin.fill(0xFF);
  return pin;
}();

// A verification that yields a session PIN.
Status osr_ppadVerifyMS(TOKEN_CONTEXT& token, ROLES role, SessionPin& sessionPin);

enum class SessionStep { kBegin, kFinish };

// The commands before and after the verification that makes an MD card's session PIN, wherever the PIN is entered.
// Both take the same `challenge`; only kFinish writes `sessionPin`.
Status osr_ppadVerifyMS_step(TOKEN_CONTEXT& token, ROLES role, SessionStep step, ByteView challenge,
                             SessionPin& sessionPin);

}  // namespace vornik
