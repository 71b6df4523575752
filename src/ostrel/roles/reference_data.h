// Gives a role a new value, on either kind of card. Values are in the card's own form.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// What the old value of the change is.
enum class PinOperation {
  kChange,          // the role's own; the administrator's may be left out when it is logged in
  kUnblockByAdmin,  // nothing, or for a .NET card the administrator's response
  kUnblockByPuk,    // the PUK
};

// Whatever comes of it, the role's cached value and counters are dropped. CKR_PIN_INCORRECT for a wrong old value;
// CKR_PIN_INVALID for a new one, and kScardInvalidParameter for a `maxRetries`, that the card's policy refuses.
Status osr_changeReferenceData(TOKEN_CONTEXT& token, PinOperation operation, ROLES role, const PinChange& values,
                               int maxRetries);

// On an MD card the administrator is logged in. A .NET card takes the old key, or its response to the last challenge.
Status osr_changeAdminKey(TOKEN_CONTEXT& token, const PinChange& keys, int maxRetries);

}  // namespace vornik
