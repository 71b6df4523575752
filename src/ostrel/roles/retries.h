// How many tries a role has left, and how many it has at most.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

inline constexpr int kUnknownRetries = -1;

enum class RetryCount { kLeft, kMaximum };

// Asks the card. kUnknownRetries when it does not tell.
Status osr_getPinRetriesCount(TOKEN_CONTEXT& token, ROLES role, RetryCount which, int& retries);
// For any role but the administrator.
Status osrmd_getPinReriesCount(TOKEN_CONTEXT& token, ROLES role, int& retries);
// Cached.
Status osr_getAdminRetryCounterPlusCard(TOKEN_CONTEXT& token, RetryCount which, int& retries);

// From the caches where they know, except that "none left" is never taken from them. 0 for any failure.
int osr_getPinRetries(TOKEN_CONTEXT& token, ROLES role, RetryCount which);

// As that, but a card that cannot be asked is a failure, not a locked PIN.
Status getTriesLeft(TOKEN_CONTEXT& token, ROLES role, int& left);
// CKR_PIN_LOCKED when the role has none.
Status requireTriesLeft(TOKEN_CONTEXT& token, ROLES role);

// For the result of presenting a PIN, right after it: a refusal becomes CKR_PIN_INCORRECT, or CKR_PIN_LOCKED when the
// role has no try left. Any other result stays as it is.
Status explainRefusal(TOKEN_CONTEXT& token, ROLES role, Status rv);

// Drops the role's cached counters, after anything that may have changed them.
void forgetRetries(TOKEN_CONTEXT& token, ROLES role);

// Logs the administrator of an MD card in with the `response` to its last challenge: CKR_PIN_INCORRECT or
// kErrPinBlocked. Without one it only asks for the tries left. `retries` is written whenever the card tells them.
Status osr_VerifyResponseGetRetry(TOKEN_CONTEXT& token, ByteView response, int* retries = nullptr);

}  // namespace vornik
