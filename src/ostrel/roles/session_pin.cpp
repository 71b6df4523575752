#include "ostrel/roles/session_pin.h"

#include "crypto/cipher.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/verify.h"

namespace vornik {
namespace {

using NetChallenge = SecretArray<kChallengeSize>;

Status getNetSessionChallenge(TOKEN_CONTEXT& token, ROLES role, NetChallenge& challenge) {
  size_t length = 0;
  const auto ask = [&] {
    return osrnet_authenticateEx(token, NetAuthMode::kSessionChallenge, role, {}, challenge, length);
  };
  const Status rv = ask() == kOk ? kOk : ask();
  if (rv == CKR_BUFFER_TOO_SMALL || (rv == kOk && length != challenge.size())) return kErrInvalidArgument;
  if (!osr_cardRefused(token, rv)) return rv;
  return explainRefusal(token, role, rv) == CKR_PIN_LOCKED ? CKR_PIN_LOCKED : rv;
}

// The last byte of a challenge that was deciphered with the right PIN is the parity of the others.
bool hasEvenParity(ByteView bytes) {
  uint8_t parity = 0;
  for (const uint8_t byte : bytes) parity ^= byte;
  return parity == 0;
}

Status generateMdSessionPin(TOKEN_CONTEXT& token, ROLES role, ByteView pin, SessionPin& sessionPin) {
  if (pin.empty()) return CKR_ARGUMENTS_BAD;
  SecretChannel channel(token);
  TRY(channel.openFor(role));

  SecretArray<kMdSessionPinSize> challenge;
  TRY(cryptoRandom(challenge));
  TRY(osr_ppadVerifyMS_step(token, role, SessionStep::kBegin, challenge, sessionPin));
  const Status rv = osrmd_VerifyPinPTEx(token, role, pin, {.sessionStep = true});
  if (rv == kErrWrongPin) return CKR_PIN_INCORRECT;
  if (rv == kErrPinBlocked) return CKR_PIN_LOCKED;
  TRY(rv);
  TRY(osr_ppadVerifyMS_step(token, role, SessionStep::kFinish, challenge, sessionPin));
  // The card has taken back the session PIN before this one, which may stand for an entry on the PIN pad.
  return token.osr.pinPending && role == ROLES_PIN_USER ? osr_cacheLoginPin(token, role, sessionPin) : kOk;
}

}  // namespace

Status osr_genMsSession(TOKEN_CONTEXT& token, ROLES role, ByteView pin, SessionPin& sessionPin) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).secret("pin", pin);
  return trace.run([&] {
    if (!token.osr.isNet) return generateMdSessionPin(token, role, pin, sessionPin);
    return explainRefusal(token, role, osrnet_generateSessionPinEx(token, role, pin, sessionPin));
  });
}

Status osr_loginSessionPin(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).secret("sessionPin", sessionPin);
  return trace.run([&] {
    TRY(requireTriesLeft(token, role));
    bool inLogin = false;
    TRY(osr_isInLogin(token, role, inLogin));
    if (!inLogin) TRY(osr_endFailedLogin(token, role, verifySessionPin(token, role, sessionPin)));
    markLoggedIn(token, role);
    return kOk;
  });
}

Status verifySessionPin(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin) {
  if (token.osr.isNet) {
    return explainRefusal(token, role, osrnet_authenticateEx(token, NetAuthMode::kSessionPin, role, sessionPin));
  }
  SecretChannel channel(token);
  TRY(channel.openFor(role));
  return explainRefusal(token, role, osr_VerifyMSSession(token, role, sessionPin, false));
}

Status osrnet_generateSessionPinEx(TOKEN_CONTEXT& token, ROLES role, ByteView pin, SessionPin& sessionPin) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (pin.empty()) return CKR_ARGUMENTS_BAD;
    SecretArray<kAdminKeySize> key;
    TRY(deriveNetPinKey(pin, key));
    NetChallenge challenge;
    TRY(getNetSessionChallenge(token, role, challenge));
    TRY(cryptoEcb(cryptoAlg3Des, CipherDirection::kDecrypt, key, challenge, challenge));
    if (!hasEvenParity(challenge)) {
      TRY(osr_allowRefusal(token, osrnet_authenticateEx(token, NetAuthMode::kSessionPinFailure, role, pin)));
      return kErrWrongPin;
    }

    DigestBytes digest;
    TRY(cryptoHash(cryptoAlgSha1, {challenge, pin}, digest));
    return sessionPin.assign(digest);
  });
}

Status osr_VerifyMSSession(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin, bool noSM) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("noSM", noSM);
  return trace.run([&] {
    if (sessionPin.empty()) return CKR_ARGUMENTS_BAD;
    TRY(osr_learnPinRef(token, role));
    APDU apdu = osr_command(token, kInsVerifyOdd, kVerifySessionPin, osr_getRolePinRef(token, role), kLeNone);
    apduAddData(apdu, sessionPin);
    // With `noSM` it opens no channel, but it goes in one, or not at all, where the PIN that it stands for would.
    const Status rv = osr_apduSend(token, (noSM ? kSmCase3 | kSmNoOpening : kSmCase3) | kSmPinOf(role), apdu);
    if (rv != kOk) forgetRetries(token, role);
    return rv;
  });
}

Status deriveNetPinKey(ByteView pin, SecretArray<kAdminKeySize>& key) {
  DigestBytes digest;
  TRY(cryptoHash(cryptoAlgSha1, {pin}, digest));
  copyPadded(digest, key);
  return kOk;
}

}  // namespace vornik
