// Judges a role's PIN by all that the card says of it: its policy, its age and a pending change.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// The rules that `pin` breaks, and the VKCKF_PIN_... bits that the current PIN earns by its age or a pending change.
// `object` is a PIN-policy object, and names the role; without one it is the user's.
Status osr_evaluatePinRole(TOKEN_CONTEXT& token, PKCS_OBJECT* object, ByteView pin, uint32_t& flags, int* quality);

}  // namespace vornik
