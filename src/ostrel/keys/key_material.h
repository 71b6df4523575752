// Key pairs in the form in which they travel to a card. Every number is big-endian.
#pragma once

#include "crypto/rsa.h"
#include "tool/base/buffer.h"
#include "tool/base/byte_writer.h"

namespace vornik {

inline constexpr size_t kRsaExponentSize = 4;
// The other numbers together are as long as that many primes.
inline constexpr size_t kRsaPrimesPerPair = 9;

// Prime 1, prime 2, coefficient, exponent 1, exponent 2, private exponent, modulus and public exponent.
constexpr size_t rsaKeyPairSize(size_t bits) { return kRsaPrimesPerPair * (bits / 16) + kRsaExponentSize; }
void writeRsaKeyPair(const RsaNumbers<ByteView>& numbers, uint32_t publicExponent, ByteWriter& out);
// CKR_ARGUMENTS_BAD for a length that no key pair has.
Status readRsaKeyPair(ByteView pair, RsaNumbers<ByteView>& numbers, ByteView& publicExponent);
// The pair in the short form, without the private exponent, which the others give: as a .NET card takes it.
// CKR_ARGUMENTS_BAD as above.
Status shortRsaKeyPair(ByteView pair, Buffer& material);

// The point 04 X Y, then the private scalar.
constexpr size_t eccKeyPairSize(size_t coordinateSize) { return 3 * coordinateSize + 1; }

}  // namespace vornik
