// From what a person types to the value that the card keeps for a role.
#pragma once

#include "ostrel/roles/admin_key.h"
#include "ostrel/roles/role_ids.h"

namespace vornik {

// As makeAdminKey, but a PIN is stretched as the administrator's link says, where there is one.
Status osr_MakeCurrentAdminKeyValue(TOKEN_CONTEXT& token, ByteView pin, AdminKey& key);

// The administrator key, the role's half of a link, or the PIN itself.
Status osr_deriveCurentRoleKeyValue(TOKEN_CONTEXT& token, ROLES role, ByteView pin, Buffer& value);

}  // namespace vornik
