// The life of an MD card's state, from binding to release.
#pragma once

#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kEngineModule{"osr_engine"};

// Keeps a configured state while the card has been neither reset nor reselected, and else starts afresh. Never fails.
Status osr_Init(TOKEN_CONTEXT& token);

// Runs the card dialogue, unless that has been done. With `force` it runs anyway, on a closed channel.
Status osr_postInitEx(TOKEN_CONTEXT& token, bool force);
inline Status osr_postInit(TOKEN_CONTEXT& token) { return osr_postInitEx(token, false); }

// Forgets the cached PINs; under "ReleaseSM" also the channel and what the reader's tokens share. Never fails.
Status osr_Final(TOKEN_CONTEXT& token);

// The per-reader mutex is all the locking that a card needs: these only trace.
Status osr_Lock(TOKEN_CONTEXT& token);
Status osr_Unlock(TOKEN_CONTEXT& token);

// Empties both token caches.
void osr_InvalidateCache(TOKEN_CONTEXT& token);

// What the init of either engine begins with: nothing is left of the last card, its channel or its logins.
void osr_resetCardState(TOKEN_CONTEXT& token);

}  // namespace vornik
