// What the card tells about one of its keys. The answers are kept in the public cache.
#pragma once

#include "ostrel/objects/key_spec.h"
#include "pkcs11/token/token.h"

namespace vornik {

// Whether the key needs a touch on the token's sensor. A card that cannot tell says no.
bool osr_isKeyProtectedTS(TOKEN_CONTEXT& token, uint8_t keyId);

// CKR_FUNCTION_FAILED when the card cannot tell. The caller keeps the answer under keyGeneratedCacheKey.
Status osrmd_getKeyGenInfo(TOKEN_CONTEXT& token, uint8_t keyId, bool& generated);
inline CacheKey keyGeneratedCacheKey(uint8_t keyId) { return {"isKG_%X", keyId}; }

// The big-endian modulus. A .NET card needs the key spec, since both halves of a container share one key id there.
// kErrNotFound when the card has no such key, here and below.
Status osr_getPubKeyModulus(TOKEN_CONTEXT& token, uint8_t keyId, KeySpec keySpec, Buffer& modulus);
Status osr_getRsaPubKeyModulus(TOKEN_CONTEXT& token, uint8_t keyId, Buffer& modulus);
Status osrnet_getRsaPubKeyModulus(TOKEN_CONTEXT& token, uint8_t keyId, KeySpec keySpec, Buffer& modulus);

// The point 04 X Y, of the size of one of the supported curves.
Status osr_getEccPubKey(TOKEN_CONTEXT& token, uint8_t keyId, Buffer& point);

// The public point of the card's authentication key.
Status osr_getEccExponent(TOKEN_CONTEXT& token, bool withSM, Buffer& point);

// Drops the cached answers about a key that is about to change.
void forgetKey(TOKEN_CONTEXT& token, uint8_t keyId);

}  // namespace vornik
