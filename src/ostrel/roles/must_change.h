// Whether a PIN must be changed before it is used.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// A plus card has one flag, the user's. On the others a PIN must be changed for as long as it is not initialised.
Status osr_getMustChangePinRole(TOKEN_CONTEXT& token, ROLES role, bool& mustChangePin);
Status osrmd_setMustChangePinRole(TOKEN_CONTEXT& token, ROLES role, bool value);

// Sets or clears the demand, for a linked role too.
Status osr_setChangePin(TOKEN_CONTEXT& token, ROLES role, bool value);

}  // namespace vornik
