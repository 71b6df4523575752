// Digests, HMAC and PBKDF2.
#pragma once

#include <initializer_list>

#include "crypto/context.h"

namespace vornik {

// A digest or an HMAC value: `algorithm.digestSize` bytes.
using DigestBytes = SecretBytes<kMaxDigestSize>;

// In one call, over the parts joined: TRY(cryptoHash(cryptoAlgSha1, {serial, marker}, digest)).
Status cryptoHash(const CRYPTO_ALG& algorithm, std::initializer_list<ByteView> parts, DigestBytes& digest);
Status cryptoHmac(const CRYPTO_ALG& algorithm, ByteView key, std::initializer_list<ByteView> parts, DigestBytes& mac);

// Piece by piece. A cipher is refused with kErrInvalidArgument. The final call frees the context.
Status cryptoHashInit(CRYPTO_CTX& context, const CRYPTO_ALG& algorithm);
Status cryptoHashUpdate(CRYPTO_CTX& context, ByteView data);
Status cryptoHashFinal(CRYPTO_CTX& context, DigestBytes& digest);

Status cryptoHmacInit(CRYPTO_CTX& context, const CRYPTO_ALG& algorithm, ByteView key);
Status cryptoHmacUpdate(CRYPTO_CTX& context, ByteView data);
Status cryptoHmacFinal(CRYPTO_CTX& context, DigestBytes& mac);

inline constexpr size_t kPbkdf2SaltSize = 32;

// Fills `key` by PBKDF2 with HMAC-SHA-256, or wipes it and fails. No iterations count as one.
Status cryptoPbkdf2Sha256(ByteView password, std::span<const uint8_t, kPbkdf2SaltSize> salt, uint32_t iterations,
                          MutableBytes key);

}  // namespace vornik
