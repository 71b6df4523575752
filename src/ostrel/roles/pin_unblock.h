// A role's PIN is set by the role that may unblock it.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// With a value in the card's own form. The unblocking role is the logged-in administrator, or has its PIN cached.
// CKR_FUNCTION_FAILED when the role has none.
Status osr_resetPIN(TOKEN_CONTEXT& token, ROLES role, ByteView newPin, int maxRetries);
Status osr_resetPIN_regular(TOKEN_CONTEXT& token, ROLES role, ByteView newPin, int maxRetries);

// Logs the unblocking role in, with `puk` if one is given, and sets the PIN as it was typed, or on the PIN pad.
Status osr_initPinRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const NewPin& newPin, ByteView puk);

}  // namespace vornik
