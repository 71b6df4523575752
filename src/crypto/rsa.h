// RSA on the host: the key record, key generation and the raw block operation.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

inline constexpr size_t MAX_RSA_MODULUS_LEN = 512;
inline constexpr size_t kMaxRsaPrimeSize = MAX_RSA_MODULUS_LEN / 2;
inline constexpr uint32_t kRsaDefaultExponent = 65537;

// Every number is big-endian and right-aligned in its field.
struct RsaKeyFields {
  size_t bits;
  uint32_t publicExponent;
  ByteArray<MAX_RSA_MODULUS_LEN> modulus, privateExponent;
  ByteArray<kMaxRsaPrimeSize> prime1, prime2, exponent1, exponent2;
  ByteArray<kMaxRsaPrimeSize> coefficient;  // all zero in a public key
};
using RSA_KEY = Wiped<RsaKeyFields>;

// The numbers inside a key, at their sizes: bits / 8 for the first two, bits / 16 for the others.
template <class Bytes>
struct RsaNumbers {
  Bytes modulus, privateExponent, prime1, prime2, exponent1, exponent2, coefficient;
};

// To fill a key: a `bits` other than 0, at most 4096, becomes its size.
RsaNumbers<MutableBytes> rsaGetKeyPointers(RSA_KEY& key, size_t bits = 0);
RsaNumbers<ByteView> rsaGetKeyComponents(const RSA_KEY& key);

// Wipes a key before it leaves scope.
void rsaKeyFree(RSA_KEY& key);

// The exponent is 65537, or 0 for the same; another gives kErrInvalidArgument. kErrBufferTooSmall for a size above
// 4096 bits or no multiple of 64.
Status rsaGenerateKey(RSA_KEY& key, size_t bits, uint32_t publicExponent = 0);

// Puts the greater prime first and derives whichever of the modulus, the two exponents and the coefficient is zero.
// kErrInvalidData when the primes do not allow that.
Status rsaCompleteKey(RSA_KEY& key);

// The public operation with a public key, else the private one, on blocks of bits / 8 bytes (kErrBufferTooSmall).
// kErrRsaInputTooLarge unless `in` is below the modulus. Its time depends on the key: not for inputs that an
// adversary can choose and time.
Status rsaRawOperation(const RSA_KEY& key, ByteView in, MutableBytes out);

inline constexpr uint32_t kCapiPrivateKeyMagic = 0x32415352;  // "RSA2"

// Reads a CryptoAPI PRIVATEKEYBLOB. kErrInvalidData for anything else.
Status rsaKeyFromCapiBlob(ByteView blob, RSA_KEY& key);

}  // namespace vornik
