// Whether a PIN, once verified, stays so for every process until the card is reset.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// False for any failure.
bool IsSSO(TOKEN_CONTEXT& token, PinId pinId);
// With the client service installed, it is single logon that keeps the PIN instead.
bool cmIsSSOWithoutService(TOKEN_CONTEXT& token, PinId pinId);

}  // namespace vornik
