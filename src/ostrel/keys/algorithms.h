// Hashes and paddings, and the references by which an MD card knows their combinations.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

enum class HashCode : uint8_t {
  kNone = 0,  // the data is used as given
  kMd2 = 1,
  kMd4 = 2,
  kMd5 = 3,
  kSha1 = 4,
  kSha256 = 5,
  kSha384 = 6,
  kSha512 = 7,
};

enum class Padding : uint8_t {
  kNone = 0,  // elliptic curves
  kPkcs1 = 1,
  kRaw = 2,
  kPss = 4,
  kOaep = 8,
};

// A hash that the card itself knows.
struct CardHash {
  HashCode code;
  uint32_t mechanism;  // CKM_SHA...
  size_t size;
  uint8_t pkcs1Reference;
  uint8_t pssReference;
  uint8_t ecdsaReference;
  uint8_t oaepReference;
};

// SHA-1, SHA-256, SHA-384 and SHA-512, in this order.
std::span<const CardHash> cardHashes();
// Null for any other hash.
const CardHash* cardHashOf(HashCode code);
const CardHash* cardHashOfMechanism(uint32_t mechanism);

// A PKCS#1 v1.5 signature over a DigestInfo from the host, and a PKCS#1 v1.5 decryption.
inline constexpr uint8_t kReferenceDigestInfo = 0x02;
inline constexpr uint8_t kReferencePkcs1Decipher = 0x1A;

// What the card is asked to sign: `header` followed by `hash`.
struct HashData {
  uint8_t reference = kReferenceDigestInfo;
  ByteView header;
  ByteView hash;
};

// CKR_MECHANISM_INVALID for PSS with a hash that the card does not know.
Status hashDataFor(Padding padding, HashCode code, bool ecc, ByteView hash, HashData& data);

// The card signs no raw blocks, so the PKCS#1 padding is taken off for it to put back. CKR_DATA_INVALID for a block of
// any other form. With `tolerant`, a DigestInfo without the NULL parameters counts as the standard one.
Status hashDataOfBlock(ByteView block, bool tolerant, HashData& data);

uint8_t decipherReference(Padding padding, HashCode code);

}  // namespace vornik
