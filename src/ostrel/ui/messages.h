// What the prompts say.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

inline constexpr size_t kMaxMessage = 256;
using Message = FixedString<kMaxMessage>;

// These two fail when the card's PIN information cannot be read.
Status getMessage(TOKEN_CONTEXT& token, ROLES role, Message& message);
Status getLockedMessage(TOKEN_CONTEXT& token, ROLES role, Message& message);

Message getMessageForPinpad(const TOKEN_CONTEXT& token, ROLES role, bool change);
Message wrongPinMessage(int retries);

}  // namespace vornik
