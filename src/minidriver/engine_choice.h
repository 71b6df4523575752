// Which card engine drives a card.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// By the ATR in the token's CARD_DATA. kScardUnknownCard when no engine accepts it.
Status cmSelectEngine(const PkcsToken& token, const OSR_ENGINE*& engine);

}  // namespace vornik
