#include "minidriver/pin_call.h"

#include "minidriver/caller.h"
#include "pkcs11/token/last_results.h"
#include "pkcs11/token/single_logon.h"

namespace vornik {

Status checkAttemptsPointer(DWORD* attempts) { return attempts ? requireWritable(attempts) : kOk; }

void reportAttempts(PkcsToken& token, PinId pinId, Status status, DWORD* attempts) {
  // No try was spent on a PIN that was never sent, and a count would say that it was wrong.
  if (!attempts || status == kErrPinNeedsChannel) return;
  int remain = 0;
  const bool told = status != kOk && token.cardmdEngine->getRoleAttemptsRemaining(token, pinId, remain) == kOk;
  *attempts = told ? static_cast<DWORD>(remain) : kAttemptsUnknown;
  kTrace.dec("*pcAttemptsRemaining", *attempts).message("remain");
}

void reportEvent(const PkcsToken& token, EventKind kind, Status status) {
  if (eventLogWanted()) LogEvent(kind, token.serial, status);
}

Status requireChallengeJustAsked(const PkcsToken& token, ChallengeEntry entry) {
  const bool asked = token.lastCallName == "CardGetChallenge" ||
                     (entry == ChallengeEntry::kEither && token.lastCallName == "CardGetChallengeEx");
  return asked ? kOk : kScardWrongChv;
}

PinId takePinToProcess() { return pinToProcess.exchange(ROLE_EVERYONE); }

void shareUserPin(const PkcsToken& token, ByteView pin) {
  if (isSingleLogonOn()) ignoreStatus(tokenSingleLogonSetPin(token, pin));
}

void unshareUserPin(const PkcsToken& token) {
  if (isSingleLogonOn()) ignoreStatus(tokenSingleLogonClearPin(token));
}

}  // namespace vornik
