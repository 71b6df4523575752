// The commands that give a role of an MD card a new value. A new PIN counts as initialised, and its period starts anew.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// These two need the administrator logged in.
Status osrmd_changeReferenceData_changePin_admin(TOKEN_CONTEXT& token, ByteView newKey, int maxRetries);
Status osrmd_changeReferenceData_unblock_user_by_admin(TOKEN_CONTEXT& token, ROLES role, ByteView newPin,
                                                       int maxRetries);

// Leaves the role logged in.
Status osrmd_changeReferenceData_changePin_user(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                int maxRetries);
// The old value is the PUK, whose role is left logged in.
Status osr_changeReferenceData_unblock_user_by_PUK(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                   int maxRetries);

// What follows any new PIN, wherever it was entered. The card holds the new PIN already, so a failure here is only
// traced: a user who is told that the change failed would go on with the old PIN and spend its tries.
void recordNewPin(TOKEN_CONTEXT& token, ROLES role);

}  // namespace vornik
