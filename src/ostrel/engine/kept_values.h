// Where the engine keeps what it learns from a card. The shared cache is also a file that other processes can write,
// so what decides how a PIN travels, what it must be or which card is trusted goes to the token's own cache instead:
// each process learns it from the card, and no file can give it.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// The cache for the value named `key`: `ownCache` for the names that the table in the source lists, the public cache
// for all others. A value that must not be shared at all, such as a file that only a PIN opens, is not asked here.
TOKEN_CACHE& osr_cacheFor(TOKEN_CONTEXT& token, const CacheKey& key);

// Whether `key` names a value that the shared cache never gives.
bool osr_isKeptValue(const CacheKey& key);

}  // namespace vornik
