#include "ostrel/roles/pin_commands.h"

#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/mutual_auth.h"
#include "ostrel/engine/card_dialogue.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/pin_info_data.h"

namespace vornik {
namespace {

constexpr uint8_t kAdminKeyReference = 0x31;

}  // namespace

APDU verifyCommand(TOKEN_CONTEXT& token, ROLES role, VerifyStep step) {
  const uint8_t ins = osr_getAppOptFlag40(token) ? kInsVerify : kInsVerifyOdd;
  return osr_command(token, ins, step, osr_getRolePinRef(token, role), kLeNone);
}

APDU verifyQuery(TOKEN_CONTEXT& token, ROLES role, VerifyStep step) {
  APDU apdu = verifyCommand(token, role, step);
  if (apdu.ins == kInsVerify && osr_ppadHasVerify(token)) apdu.le = kLeMax;
  return apdu;
}

APDU adminKeyCommand(const TOKEN_CONTEXT& token, VerifyStep step, ByteView data) {
  APDU apdu = osr_command(token, kInsExternalAuthenticate, step, kAdminKeyReference, kLeNone);
  apduAddData(apdu, data);
  return apdu;
}

APDU putDataCommand(const TOKEN_CONTEXT& token) {
  return osr_command(token, kInsPutDataOdd, 0, kP2CurrentFile, kLeNone);
}

void addPin(const TOKEN_CONTEXT& token, ByteView pin, APDU& apdu) {
  apduAddData(apdu, pin);
  if (!token.osr.isPlusCard && pin.size() < kPinBlockSize) apduAddFill(apdu, 0, kPinBlockSize - pin.size());
}

namespace {

// What the decision of the channel comes to for a PIN that waits for it (osr_decideChannelForPin).
Status asPinsDecision(Status rv) { return rv == kErrKeyNotTrusted ? rv : osr_pinChannelResult(rv); }

}  // namespace

SecretChannel::~SecretChannel() {
  if (opened_) osr_closeSM(token_);
}

// Without a channel to have, a command that carries a PIN is refused when it is sent, and one that does not goes plain.
Status SecretChannel::open() {
  bool isFullSM = false;
  TRY(asPinsDecision(osr_isFullSM(token_, isFullSM)));
  if (isFullSM || token_.osr.isOnMA || !osr_offersChannel(token_.osr)) return kOk;
  TRY(osr_pinChannelResult(osr_openSM(token_)));
  opened_ = token_.osr.isOnMA;
  return kOk;
}

Status SecretChannel::openFor(ROLES role) {
  bool isPinSM = false;
  bool isFullSM = false;
  TRY(asPinsDecision(
      osr_isFullSM(token_, isFullSM)));     // which also has the card show its key, before a PIN goes plainly
  TRY(osr_isPinSM(token_, role, isPinSM));  // the PIN's own conditions, whatever the card's mode
  return isPinSM ? open() : kOk;
}

}  // namespace vornik
