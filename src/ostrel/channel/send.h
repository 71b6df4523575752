// The road of every command to a card: applet selection before it, secure messaging around it, recovery after it.
//
//   APDU apdu = osr_command(token, kInsGetChallenge, 0, 0, kChallengeSize);
//   TRY(osr_apduSend(token, kSmCase2, apdu));
//   use(apdu.answer());
#pragma once

#include "pkcs11/token/token.h"
#include "tool/pcsc/exchange.h"

namespace vornik {

// How one command is to be sent: a case, with any of the three bits; or SM_NOSM.
using SmFlags = uint32_t;

// The ISO 7816 case says which data objects the command has when the channel is open.
inline constexpr SmFlags kSmDeriveCase = 0;
inline constexpr SmFlags kSmAes = 0x01010000;
inline constexpr SmFlags kSmCase1 = kSmAes | 1;  // neither data nor Le
inline constexpr SmFlags kSmCase2 = kSmAes | 2;  // Le
inline constexpr SmFlags kSmCase3 = kSmAes | 3;  // data
inline constexpr SmFlags kSmCase4 = kSmAes | 4;  // both

inline constexpr SmFlags kSmNoRecovery = 0x20000000;
inline constexpr SmFlags kSmNoOpening = 0x40000000;  // a closed channel stays closed
inline constexpr SmFlags kSmRequired = 0x80000000;   // a closed channel is opened first

// Plain and without recovery. It ends an open channel.
inline constexpr SmFlags SM_NOSM = 0x7FFFFFFF;

// A command that carries a PIN, a new PIN, or what stands for one (a session PIN, the steps that make one) names the
// roles whose PINs it holds. Where one of them wants the channel (osr_isPinSM) the command goes in it, opened if need
// be, or not at all: kErrPinNeedsChannel, before anything is sent. That holds for every sending, a recovery's too.
inline constexpr int kSmPinRolesShift = 8;
constexpr SmFlags kSmPinOf(RoleSet roles) { return SmFlags{roles} << kSmPinRolesShift; }
// What the opening of a PIN's channel comes to: whatever kept it closed, the PIN did not go, unless the card is gone.
constexpr Status osr_pinChannelResult(Status rv) {
  return rv == kOk || isCardLost(rv) || isOutOfMemory(rv) ? rv : kErrPinNeedsChannel;
}

// A boolean, as an MD card takes and gives it.
inline constexpr uint8_t kCardTrue = 0x55;
inline constexpr uint8_t kCardFalse = 0xAA;

uint32_t osr_getApduFlags(const TOKEN_CONTEXT& token);

// Start a command with the card's flags and class byte; the second adds kClaProprietary to that.
APDU osr_command(const TOKEN_CONTEXT& token, uint8_t ins, uint8_t p1, uint8_t p2, int le);
APDU osr_proprietaryCommand(const TOKEN_CONTEXT& token, uint8_t ins, uint8_t p1, uint8_t p2, int le);
// GET DATA of the object `tag`.
APDU osr_getDataCommand(const TOKEN_CONTEXT& token, uint16_t tag, int le);

// Leaves the plain answer in `apdu`, whose status word is 0 when the card gave none. A card that has lost its selection
// or its channel is recovered, and gets the command once more. kErrNotFound is only ever the card's own answer to it.
Status osr_apduSendEx(TOKEN_CONTEXT& token, SmFlags smFlags, StatusWord statusWord, APDU& apdu);
inline Status osr_apduSend(TOKEN_CONTEXT& token, SmFlags smFlags, APDU& apdu) {
  return osr_apduSendEx(token, smFlags, StatusWord::kToError, apdu);
}

// Sends GET DATA and finds the object, whose `value` is a view into `apdu`. kErrInvalidData when the answer lacks it.
Status osr_getDataObject(TOKEN_CONTEXT& token, SmFlags smFlags, uint16_t tag, int le, APDU& apdu, ByteView& value);

// Whether `rv`, the result of an operation that has just ended, is the card's own "no": a status word, an exception of
// a .NET card, or the cached memory of one. Only that may be cached as a finding or taken for an absence. False for
// kOk, and when the reader, the channel or the host failed.
bool osr_cardRefused(const TOKEN_CONTEXT& token, Status rv);

// kOk in place of the card's own "no", for a step that a card may lack.
inline Status osr_allowRefusal(const TOKEN_CONTEXT& token, Status rv) { return osr_cardRefused(token, rv) ? kOk : rv; }

// Reconnects and resets the card, which ends every login. The per-reader mutex is given up meanwhile.
Status osr_resetSlot(TOKEN_CONTEXT& token);

}  // namespace vornik
