// A new MD card whose applet waits for its activation PIN.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// `attemptsRemaining` is written with an answer of true. Switches secure messaging off.
bool osr_isActivationRequired(TOKEN_CONTEXT& token, int& attemptsRemaining);

// The library does not activate cards: CKR_FUNCTION_NOT_SUPPORTED.
Status osr_activateApplet(TOKEN_CONTEXT& token, ByteView pin, bool counterOnly);

}  // namespace vornik
