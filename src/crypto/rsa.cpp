#include "crypto/rsa.h"

#include "crypto/big_number.h"
#include "crypto/context.h"
#include "crypto/random.h"
#include "tool/base/assertion.h"

namespace vornik {
namespace {

size_t modulusSize(const RSA_KEY& key) {
  const size_t bytes = key.bits / 8;
  coreAssert(bytes <= MAX_RSA_MODULUS_LEN, kCryptoSource, "bytes<=MAX_RSA_MODULUS_LEN");
  return bytes;
}

template <class Bytes>
RsaNumbers<Bytes> numbersOf(auto& key) {
  const size_t full = modulusSize(key);
  const size_t half = full / 2;
  return {Bytes(key.modulus).last(full),    Bytes(key.privateExponent).last(full), Bytes(key.prime1).last(half),
          Bytes(key.prime2).last(half),     Bytes(key.exponent1).last(half),       Bytes(key.exponent2).last(half),
          Bytes(key.coefficient).last(half)};
}

bool isZero256(const ByteArray<kMaxRsaPrimeSize>& number) { return allBytesAre(number, 0); }

// The key may come from a setting, and a prime of 0 or 1 would have us divide by zero.
bool hasUsablePrimes(const RSA_KEY& key) {
  return bigCompare(bigFromBytes(key.prime1), kBigOne) > 0 && bigCompare(bigFromBytes(key.prime2), kBigOne) > 0;
}

void deriveExponent(const RSA_KEY& key, BIG_NUMBER prime, MutableBytes exponent) {
  bigSubtract(prime, kBigOne);
  bigToBytes(bigMod(bigFromBytes(key.privateExponent), prime), exponent);
}

void privateOperation(const RSA_KEY& key, const BIG_NUMBER& input, MutableBytes out) {
  const BIG_NUMBER p = bigFromBytes(key.prime1);
  const BIG_NUMBER q = bigFromBytes(key.prime2);
  BIG_NUMBER m1 = bigModExp(bigMod(input, p), bigFromBytes(key.exponent1), p);
  const BIG_NUMBER m2 = bigModExp(bigMod(input, q), bigFromBytes(key.exponent2), q);

  if (bigSubtract(m1, bigMod(m2, p)) != 0) bigAdd(m1, p);
  BigProduct output = bigMultiply(bigModMultiply(m1, bigFromBytes(key.coefficient), p), q);
  bigAdd(output, m2);
  bigToBytes(output, out);
}

}  // namespace

RsaNumbers<MutableBytes> rsaGetKeyPointers(RSA_KEY& key, size_t bits) {
  if (bits != 0) key.bits = bits;
  return numbersOf<MutableBytes>(key);
}

RsaNumbers<ByteView> rsaGetKeyComponents(const RSA_KEY& key) { return numbersOf<ByteView>(key); }

void rsaKeyFree(RSA_KEY& key) { cryptoWipe(mutableBytesOf<RsaKeyFields>(key)); }

Status rsaCompleteKey(RSA_KEY& key) {
  if (!hasUsablePrimes(key)) return kErrInvalidData;
  BIG_NUMBER p = bigFromBytes(key.prime1);
  BIG_NUMBER q = bigFromBytes(key.prime2);
  const bool swapped = bigCompare(p, q) < 0;
  if (swapped) std::swap(p, q);

  if (swapped || isZero256(key.coefficient)) {
    const std::optional<BIG_NUMBER> coefficient = bigModInverse(q, p);
    if (!coefficient) return kErrInvalidData;
    bigToBytes(*coefficient, key.coefficient);
  }
  if (swapped) {
    std::swap(key.prime1, key.prime2);
    std::swap(key.exponent1, key.exponent2);
  }
  if (allBytesAre(key.modulus, 0)) bigToBytes(bigMultiply(p, q), key.modulus);
  if (isZero256(key.exponent1)) deriveExponent(key, p, key.exponent1);
  if (isZero256(key.exponent2)) deriveExponent(key, q, key.exponent2);
  return kOk;
}

Status rsaRawOperation(const RSA_KEY& key, ByteView in, MutableBytes out) {
  const size_t size = modulusSize(key);
  if (in.size() != size || out.size() < size) return kErrBufferTooSmall;
  const BIG_NUMBER modulus = bigFromBytes(key.modulus);
  const BIG_NUMBER input = bigFromBytes(in);
  if (bigCompare(input, modulus) >= 0) return kErrRsaInputTooLarge;

  if (isZero256(key.coefficient)) {
    bigToBytes(bigModExp(input, DigitView(&key.publicExponent, 1), modulus), out.first(size));
    return kOk;
  }
  if (!hasUsablePrimes(key)) return kErrInvalidData;
  privateOperation(key, input, out.first(size));
  return kOk;
}

}  // namespace vornik
