// What the feature objects of a token say about it.
#pragma once

#include "pkcs11/object/object.h"

namespace vornik {

// Null when the token has none.
PKCS_OBJECT* findTokenInfoObject(PkcsToken& token);
PKCS_OBJECT* findPinPolicyObject(PkcsToken& token);

// A BOOL or LONG attribute of the token-information object; 0 when it cannot be read.
uint32_t getTokenInfoAttr(PkcsToken& token, uint32_t type);

// Whether the PIN of that user type is changed on a PIN pad.
Status uiGetPinPadFlag(PkcsToken& token, uint32_t user, bool& pinPad);

}  // namespace vornik
