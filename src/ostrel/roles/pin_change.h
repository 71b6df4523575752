// A role changes its own PIN.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// With values in the card's own form.
Status osr_changePin(TOKEN_CONTEXT& token, ROLES role, const PinChange& values, int maxRetries);

// With PINs as they were typed, or none for the PIN pad. A linked role changes with its partner. Both end logged out.
// A new PIN that breaks the policy gives CKR_PIN_LEN_RANGE or CKR_PIN_INVALID before the old one is tried.
Status osr_setPin(TOKEN_CONTEXT& token, ROLES role, const PinChange& change, int maxRetries);

}  // namespace vornik
