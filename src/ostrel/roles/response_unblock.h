// Unblocks a PIN with the administrator's response to the card's last challenge.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// With a `roleByPUK`, which gets the same PIN, a masked PUK of 4 to 16 bytes follows the 8 bytes of the response.
// Leaves the administrator and the PUK role logged out.
Status osr_unlockRolesComlplete(TOKEN_CONTEXT& token, ROLES roleByAdmin, ROLES roleByPUK, ByteView response,
                                const NewPin& newPin);

}  // namespace vornik
