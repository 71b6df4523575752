// From what a person types to the value that the card keeps for a role.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

using AdminKey = SecretArray<kAdminKeySize>;

// 24 bytes are the key, and so are 48 hexadecimal digits (CKR_PIN_INVALID for other characters). Any other PIN is
// stretched into one.
Status osr_MakeCurrentAdminKeyValue(TOKEN_CONTEXT& token, ByteView pin, AdminKey& key);

// The administrator key, the role's half of a link, or the PIN itself.
Status osr_deriveCurentRoleKeyValue(TOKEN_CONTEXT& token, ROLES role, ByteView pin, Buffer& value);

}  // namespace vornik
