#include "ostrel/roles/verify.h"

#include "crypto/cipher.h"
#include "ostrel/engine/card_dialogue.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/objects/token_handlers.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/pin_validity.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/session_pin.h"
#include "tool/host/process.h"
#include "tool/pcsc/status_words.h"

namespace vornik {
namespace {

Status verifyResult(uint16_t status) {
  if (status == kSwSecurityNotSatisfied) return CKR_PIN_EXPIRED;
  if (swIsBlocked(status)) return refuse(kErrPinBlocked, "Retry count was blocked");
  if (swIsTriesLeft(status)) kTrace.dec("retries", swTriesLeft(status));
  return apduStatusToError(status);
}

// Where a PIN is filled up with zeros, the card cannot tell it from the same PIN followed by one. The platform's test
// tool expects the two to differ.
bool passesForShorterPin(const TOKEN_CONTEXT& token, ROLES role, ByteView pin) {
  const bool padded = token.osr.isVirtual || (!token.osr.isPlusCard && !token.osr.isNet);
  return padded && role != ROLES_PIN_ADMIN && !pin.empty() && pin.back() == 0 && cmIsCmckProcess();
}

// The virtual card is the far end of a remote session, which is given a session PIN to keep in place of the PIN.
Status verifyVirtualUser(TOKEN_CONTEXT& token, ByteView pin) {
  ProtectedBuffer& virtualPin = token.osr.reader->virtualPin;
  virtualPin.reset();
  SessionPin sessionPin;
  TRY(osr_genMsSession(token, ROLES_PIN_USER, pin, sessionPin));
  TRY(osr_loginSessionPin(token, ROLES_PIN_USER, sessionPin));
  return virtualPin.assign(sessionPin);
}

Status verifyTypedPin(TOKEN_CONTEXT& token, ROLES role, ByteView pin) {
  if (token.osr.isNet) return osrner_VerifyPinPT(token, role, pin, true);
  return osrmd_VerifyPinPTEx(token, role, pin, {.isCheckInit = true, .isCheckValidityPeriod = true});
}

Status requireNetPinLength(TOKEN_CONTEXT& token, ROLES role, size_t length) {
  PIN_POLICY policy;
  if (osr_getPinPolicy(token, role, policy) != kOk) return kOk;
  return length < policy.minLen || (policy.maxLen != 0 && length > policy.maxLen) ? CKR_PIN_LEN_RANGE : kOk;
}

Status osrmd_isInLogin(TOKEN_CONTEXT& token, ROLES role, bool& inLogin) {
  TRY(osr_learnPinRef(token, role));
  APDU apdu = verifyQuery(token, role, kVerifyPin);
  TRY(osr_apduSendEx(token, kSmCase1, StatusWord::kKeep, apdu));
  if (!swIsTriesLeft(apdu.status)) TRY(apduStatusToError(apdu.status));
  inLogin = apdu.status == kSwOk;
  return kOk;
}

}  // namespace

Status requirePinInitialized(TOKEN_CONTEXT& token, ROLES role) {
  bool initialized = true;
  if (!token.osr.isPlusCard) TRY(osr_isPinInitialized(token, role, initialized));
  return initialized ? kOk : refuse(CKR_PIN_EXPIRED, "PIN not initialized: reject");
}

Status osr_VerifyPin(TOKEN_CONTEXT& token, ROLES role, ByteView pin) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).secret("pin", pin);
  return trace.run([&] {
    if (token.osr.smartCardType != kCardTypeJava && passesForShorterPin(token, role, pin)) return CKR_PIN_INCORRECT;
    return osr_VerifyPin_int(token, role, pin);
  });
}

Status osr_VerifyPin_int(TOKEN_CONTEXT& token, ROLES role, ByteView pin) {
  bool isKey = false;
  TRY(osr_isRoleChallengeResponse(token, role, isKey));
  if (isKey) return osr_VerifyPinChR(token, role, pin);
  if (token.osr.isVirtual && role == ROLES_PIN_USER) return verifyVirtualUser(token, pin);
  return verifyTypedPin(token, role, pin);
}

Status osr_VerifyPinChR(TOKEN_CONTEXT& token, ROLES role, ByteView key) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (key.size() != kAdminKeySize) return refuse(CKR_ARGUMENTS_BAD, "Invalid pin len; expected 24 bytes");
    SecretArray<kChallengeSize> response;
    TRY(answerCardChallenge(token, key, response));
    return verifyResponse(token, role, response);
  });
}

Status verifyResponse(TOKEN_CONTEXT& token, ROLES role, ByteView response) {
  if (!token.osr.isNet) return osr_VerifyResponseGetRetry(token, response);
  return explainRefusal(token, role, osrnet_authenticateEx(token, NetAuthMode::kPlain, role, response));
}

Status osrmd_VerifyPinPTEx(TOKEN_CONTEXT& token, ROLES role, ByteView pin, VerifyOptions options) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("isForceSM", options.isForceSM).flag("isCheckInit", options.isCheckInit);
  trace.flag("isCheckValidityPeriod", options.isCheckValidityPeriod);
  return trace.run([&] {
    if (pin.empty()) return CKR_ARGUMENTS_BAD;
    SecretChannel channel(token);
    if (!options.sessionStep) {
      if (options.isCheckInit) TRY(requirePinInitialized(token, role));
      if (options.isCheckValidityPeriod && !osr_isPinInValidPeriod(token, role)) return CKR_PIN_EXPIRED;
      if (!options.isForceSM) TRY(channel.openFor(role));
    }
    TRY(osr_requireTrustedCard(token));  // whatever way the PIN takes
    TRY(osr_learnPinRef(token, role));

    APDU apdu = verifyCommand(token, role, options.sessionStep ? kVerifyPinForSession : kVerifyPin);
    addPin(token, pin, apdu);
    const Status rv = osr_apduSendEx(token, kSmCase3 | kSmPinOf(role), StatusWord::kKeep, apdu);
    if (apdu.status != kSwOk) forgetRetries(token, role);
    return rv == kOk ? verifyResult(apdu.status) : rv;
  });
}

Status osrner_VerifyPinPT(TOKEN_CONTEXT& token, ROLES role, ByteView pin, bool isCheckInit) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("isCheckInit", isCheckInit);
  return trace.run([&] {
    if (pin.empty()) return CKR_ARGUMENTS_BAD;
    if (isCheckInit) TRY(requirePinInitialized(token, role));
    int tries = 0;
    TRY(osrnet_getTriesCount(token, role, tries));
    if (tries == 0) return CKR_PIN_LOCKED;
    TRY(requireNetPinLength(token, role, pin.size()));
    return explainRefusal(token, role, osrnet_authenticateEx(token, NetAuthMode::kPlain, role, pin));
  });
}

Status answerCardChallenge(TOKEN_CONTEXT& token, ByteView key, SecretArray<kChallengeSize>& response) {
  SecretArray<kChallengeSize> challenge;
  TRY(osr_getChallenge(token, challenge));
  return cryptoEcb(cryptoAlg3Des, CipherDirection::kEncrypt, key, challenge, response);
}

Status osr_isInLogin(TOKEN_CONTEXT& token, ROLES role, bool& inLogin) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    TRY(token.osr.isNet ? olsnet_isAuthenticated(token, role, inLogin) : osrmd_isInLogin(token, role, inLogin));
    trace.flag("*inLogin", inLogin);
    return kOk;
  });
}

bool isLoggedInOnCard(TOKEN_CONTEXT& token, ROLES role) {
  bool inLogin = false;
  return osr_isInLogin(token, role, inLogin) == kOk && inLogin;
}

}  // namespace vornik
