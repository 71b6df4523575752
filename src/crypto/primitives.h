// Digests and single cipher blocks as Windows computes them: on CNG where its provider is open, else on CryptoAPI.
// Only the contexts of this folder use them.
#pragma once

#include "crypto/context.h"

namespace vornik {

Status primitiveCreateHash(CryptoPrimitive primitive, CRYPTO_HANDLES& handles);
Status primitiveHashData(const CRYPTO_HANDLES& handles, ByteView data);
// `digest` has exactly the digest's size.
Status primitiveFinishHash(const CRYPTO_HANDLES& handles, MutableBytes digest);

Status primitiveImportKey(CryptoPrimitive primitive, ByteView key, CRYPTO_HANDLES& handles);
// One block, in place.
Status primitiveCipherBlock(const CRYPTO_HANDLES& handles, CipherDirection direction, MutableBytes block);

void primitiveRelease(CRYPTO_HANDLES& handles);

}  // namespace vornik
