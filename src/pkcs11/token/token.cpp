#include "pkcs11/token/token.h"

#include <windows.h>

#include <wincrypt.h>

#include "pkcs11/object/object.h"

namespace vornik {

PkcsToken::PkcsToken() = default;
PkcsToken::~PkcsToken() = default;

void releaseHostProvider(uintptr_t provider) { CryptReleaseContext(provider, 0); }
void releaseHostKey(uintptr_t key) { CryptDestroyKey(key); }

TOKEN_CACHE& ownCache(TOKEN_CONTEXT& token) { return token.privateCache; }

void cacheClearBoth(TOKEN_CONTEXT& token, const CacheKey& key) {
  cacheClear(token.publicCache, key);
  cacheClear(token.privateCache, key);
}

}  // namespace vornik
