// How much memory a card has, and how much of it is free.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

inline constexpr int32_t kUnknownMemory = -1;

// Of an MD card.
Status osr_getTotalMemory(TOKEN_CONTEXT& token, int32_t& bytes);
// Of either kind of card. A failure leaves kUnknownMemory.
Status osr_getFreeMemory(TOKEN_CONTEXT& token, int32_t& bytes);
// The total, when the card does not know what is free.
Status osr_getFreeMemoryOrTotal(TOKEN_CONTEXT& token, int32_t& bytes);

// Guards an applet that must not run out of memory (hasMemoryBug): kErrCardFull when fewer bytes are free.
Status osr_checkFreeMemory(TOKEN_CONTEXT& token, size_t needed);

}  // namespace vornik
