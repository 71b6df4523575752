#include "crypto/context.h"

#include "crypto/primitives.h"
#include "crypto/random.h"

namespace vornik {

void cryptoFree(CRYPTO_CTX& context) {
  for (CRYPTO_HANDLES& handles : context.handles) primitiveRelease(handles);
  cryptoWipe(mutableBytesOf<CryptoState>(context));
}

}  // namespace vornik
