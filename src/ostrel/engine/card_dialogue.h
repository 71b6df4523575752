// What is asked of an MD card once, at its first use.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Fills the card's state: its chip, its applet, its interface, and how far it needs secure messaging.
// kErrKeyNotTrusted, or a failure of osr_openSM, for a card that cannot prove itself.
Status osrLoadTokenConfig(TOKEN_CONTEXT& token);

// Marks the state of a remote client's virtual card, which never uses secure messaging.
void osr_detectVirtualCard(TOKEN_CONTEXT& token);

// Has the next dialogue ask the card whether it needs full secure messaging.
void osr_forgetFullSM(TOKEN_CONTEXT& token);

}  // namespace vornik
