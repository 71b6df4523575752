// Asks the person for a role's PIN when an operation needs it and none is at hand.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Logs the role in, on the PIN pad or with a PIN typed into a dialog. CKR_USER_NOT_LOGGED_IN where no dialog may open;
// kScardCancelledByUser, kScardChvBlocked, or the refusal of a wrong PIN once the person has been told of it.
Status osr_promptLogin(PkcsToken& token, ROLES role);

// Has the person enter the role's new PIN on the PIN pad. The unblocking role is logged in.
Status osr_promptChangePin(TOKEN_CONTEXT& token, ROLES role);

}  // namespace vornik
