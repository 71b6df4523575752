// The calls that give a role of a .NET card a new value. The card does not say why it refuses: that is
// CKR_PIN_INCORRECT, or CKR_PIN_LOCKED when the role that authenticated has no try left.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// The old value is the key, or its response to the card's last challenge.
Status osrnet_changeReferenceData_changePin_admin(TOKEN_CONTEXT& token, const PinChange& keys, int maxRetries);
// The old value is such a response; without one, the administrator's cached key makes it.
Status osrnet_changeReferenceData_unblock_user_by_admin(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                        int maxRetries);

// Neither PIN travels in the clear to a card that has session PINs.
Status osrnet_changeReferenceData_changePin_user(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                 int maxRetries);

}  // namespace vornik
