// Presents a PIN or the administrator key to the card, once, and asks the card who is logged in.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// CKR_PIN_EXPIRED for a PIN that has never been set. A plus card sees to that itself.
Status requirePinInitialized(TOKEN_CONTEXT& token, ROLES role);

// Each of these costs the role one try when the value is wrong.
Status osr_VerifyPin(TOKEN_CONTEXT& token, ROLES role, ByteView pin);
Status osr_VerifyPin_int(TOKEN_CONTEXT& token, ROLES role, ByteView pin);
// By challenge and response. CKR_ARGUMENTS_BAD unless the key has 24 bytes.
Status osr_VerifyPinChR(TOKEN_CONTEXT& token, ROLES role, ByteView key);
// The same with the response to the card's last challenge.
Status verifyResponse(TOKEN_CONTEXT& token, ROLES role, ByteView response);

struct VerifyOptions {
  bool isForceSM = false;  // the caller has seen to the channel
  bool isCheckInit = false;
  bool isCheckValidityPeriod = false;
  bool sessionStep = false;  // in the middle of making a session PIN
};

// kErrWrongPin, kErrPinBlocked, or CKR_PIN_EXPIRED for a PIN that must be changed first.
Status osrmd_VerifyPinPTEx(TOKEN_CONTEXT& token, ROLES role, ByteView pin, VerifyOptions options);
// CKR_PIN_INCORRECT, CKR_PIN_LOCKED, CKR_PIN_EXPIRED or CKR_PIN_LEN_RANGE.
Status osrner_VerifyPinPT(TOKEN_CONTEXT& token, ROLES role, ByteView pin, bool isCheckInit);

// Takes a challenge from the card and enciphers it with the administrator key.
Status answerCardChallenge(TOKEN_CONTEXT& token, ByteView key, SecretArray<kChallengeSize>& response);

// What the card says, whatever the token's flags do.
Status osr_isInLogin(TOKEN_CONTEXT& token, ROLES role, bool& inLogin);
// The same, with false for any failure.
bool isLoggedInOnCard(TOKEN_CONTEXT& token, ROLES role);

}  // namespace vornik
