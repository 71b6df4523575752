// The engine's operations that tell about the token as a whole, and fetch random bytes from its card.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// `flag` is one of the CKF_ token flags. `value` is kept for any other, and when the card does not tell. Never fails.
Status osr_getTokenFlag(TOKEN_CONTEXT& token, uint32_t flag, bool& value);
Status osr_getTokenInfoFlags(TOKEN_CONTEXT& token, TOKEN_INFO_RECORD& info);

Status osr_cardGetTokenHW(TOKEN_CONTEXT& token, uint16_t& version);
Status osr_cardGetTokenFW(TOKEN_CONTEXT& token, uint16_t& version);
Status osr_getModelFamilyName(TOKEN_CONTEXT& token, PathString& model);
Status osr_getManufacturer(TOKEN_CONTEXT& token, FixedString<32>& manufacturer);

// From an MD card.
Status osr_getRandom(TOKEN_CONTEXT& token, MutableBytes out);
// The challenge that the administrator's next response answers.
Status osr_getChallenge(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge);

}  // namespace vornik
