// Whether anybody vouches for the key with which a card authenticates itself.
#pragma once

#include "ostrel/channel/ecc.h"
#include "pkcs11/token/token.h"

namespace vornik {

// The card's key must be the issuer's, or be listed in "SMKeys"; under "ExplicitSMKeys" only the list counts.
// kErrKeyNotTrusted otherwise.
Status osr_checkCardKey(const TOKEN_CONTEXT& token, const EccPoint& cardKey);

}  // namespace vornik
