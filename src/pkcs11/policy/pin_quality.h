// The token's PIN policy, and which of its rules a PIN breaks.
#pragma once

#include "pkcs11/object/object.h"

namespace vornik {

// The card's policy object, or a local one that answers from the settings. Null for a token that needs no login.
PKCS_OBJECT* getPinPolicyObject(PkcsToken& token);
// 0 when there is no policy, or the attribute cannot be read.
uint32_t getPinPolicyAttr(PkcsToken& token, uint32_t type);

// Runs the VKCKF_PIN_... `checks` and gives the rules that are broken, which are also kept as the thread's last
// PIN-quality result. The checks of age and of a pending change concern the current PIN, and need no `pin`.
uint32_t checkPinQuality(PkcsToken& token, ByteView pin, uint32_t checks);

}  // namespace vornik
