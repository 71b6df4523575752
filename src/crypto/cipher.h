// AES and triple DES in ECB mode, and AES in CBC and CCM mode. No padding is added or removed.
#pragma once

#include "crypto/context.h"

namespace vornik {

// In one call. `in` must be whole blocks and `out` at least as long (kErrBufferTooSmall); they may be the same bytes.
Status cryptoEcb(const CRYPTO_ALG& algorithm, CipherDirection direction, ByteView key, ByteView in, MutableBytes out);
// An empty `iv` is one of zeros. Deciphering takes at least one block.
Status cryptoAesCbc(CipherDirection direction, ByteView key, ByteView iv, ByteView in, MutableBytes out);

// AES takes a key of 16, 24 or 32 bytes and triple DES one of 16 or 24. Any other, or a digest: kErrInvalidArgument.
Status cryptoCipherInit(CRYPTO_CTX& context, const CRYPTO_ALG& algorithm, CipherDirection direction, ByteView key);
Status cryptoCipherEcb(CRYPTO_CTX& context, ByteView in, MutableBytes out);

// CBC piece by piece; `length` is the count written to `out`. Deciphering holds each block back until more input or
// the final call arrives. kErrBufferTooSmall for a short `out`, and from the final call unless the input ends on a
// whole block.
Status cryptoAesCbcInit(CRYPTO_CTX& context, CipherDirection direction, ByteView key, ByteView iv = {});
Status cryptoCbcUpdate(CRYPTO_CTX& context, ByteView in, MutableBytes out, size_t& length);
Status cryptoCbcFinal(CRYPTO_CTX& context, ByteView in, MutableBytes out, size_t& length);

inline constexpr size_t kCcmKeySize = kAes256KeySize;
inline constexpr size_t kCcmNonceSize = 8;
inline constexpr size_t kCcmTagSize = 8;

// AES-256-CCM deciphering without associated data. `totalSize` counts the ciphertext and the tag behind it.
Status cryptoAesCcmInit(CRYPTO_CTX& context, ByteView key, size_t totalSize, const ByteArray<kCcmNonceSize>& nonce);
// kErrBufferTooSmall for an input of another size or a short `out`. kErrInvalidData when the tag does not match, and
// then no plaintext is left in `out`.
Status cryptoAesCcmFinal(CRYPTO_CTX& context, ByteView in, MutableBytes out, size_t& length);

}  // namespace vornik
