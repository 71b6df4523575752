// The making and unmaking of tokens, and the process's list of those that belong to a slot type.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// The caller destroys the result; null without memory. With a type the token gets a slot id, and is listed and
// registered.
PkcsToken* newToken(PKCS_SLOT_TYPE* type = nullptr, int32_t index = 0);

// Lets go of the objects, the engine, the credentials and the caches. The record can be used again.
void cleanToken(PkcsToken& token);
void destroyToken(PkcsToken& token);
inline void dropToken(PkcsToken& token) { destroyToken(token); }

// Creates a token for each slot that a slot type offers, and the slot-less token; or, after a failure, none. Both run
// under pkcsLock.
Status tokensInitialize();
void tokensFinalize();

bool isSlotlessToken(const PkcsToken& token);

// kTokenKindNone while no engine is bound.
inline TokenKind getTokenKind(const TOKEN_CONTEXT& token) {
  return token.cardTokenClass ? token.cardTokenClass->kind : kTokenKindNone;
}

// One of the engine's token flags (CKF_...); nothing when there is no engine, or it fails.
std::optional<bool> tokenGetFlag(TOKEN_CONTEXT& token, uint32_t flag);

}  // namespace vornik
