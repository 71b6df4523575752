// The retry counters as the feature objects report them: from the cached PIN information where it has them, and 0 for
// any failure.
#pragma once

#include "ostrel/roles/retries.h"

namespace vornik {

int osr_formatGetRolePINRetries(TOKEN_CONTEXT& token, ROLES role, RetryCount which);

// Of the user or the administrator. A PIN that derives from another role's answers with that role's counter.
int osr_formatGetPINRetries(TOKEN_CONTEXT& token, bool admin, RetryCount which);
// The tries left of one of those, where "none" is never taken from a cache.
int currentPinRetries(TOKEN_CONTEXT& token, bool admin);
inline int osr_refreshUserPinInfo(TOKEN_CONTEXT& token) { return currentPinRetries(token, false); }

}  // namespace vornik
