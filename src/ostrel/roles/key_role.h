// Which role may use a key of an MD card.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// A role without a PIN leaves the key open to everyone.
Status osr_setKeyRole(TOKEN_CONTEXT& token, uint8_t keyId, ROLES keyRole);

}  // namespace vornik
