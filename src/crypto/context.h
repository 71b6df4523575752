// The algorithms of host cryptography, and the context in which a digest, an HMAC or a cipher runs.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

// The name of this layer in the report of a failed assertion.
inline constexpr char kCryptoSource[] = "CRYPTO\\Crypto";

inline constexpr size_t kMd5Size = 16;
inline constexpr size_t kSha1Size = 20;
inline constexpr size_t kSha256Size = 32;
inline constexpr size_t kSha384Size = 48;
inline constexpr size_t kSha512Size = 64;
inline constexpr size_t kMaxDigestSize = kSha512Size;
inline constexpr size_t kMaxDigestBlockSize = 128;
inline constexpr size_t kAesBlockSize = 16;
inline constexpr size_t kDesBlockSize = 8;
inline constexpr size_t kAes128KeySize = 16;
inline constexpr size_t kAes192KeySize = 24;
inline constexpr size_t kAes256KeySize = 32;

// What Windows computes for us. Triple DES is built here from three DES keys.
enum class CryptoPrimitive : uint8_t { kMd5, kSha1, kSha256, kSha384, kSha512, kDes, kAes };

// A digest has no cipher block, and a cipher no digest sizes.
struct CRYPTO_ALG {
  CryptoPrimitive primitive;
  size_t digestSize = 0;
  size_t digestBlockSize = 0;
  size_t cipherBlockSize = 0;
};

inline constexpr CRYPTO_ALG cryptoAlgMd5{CryptoPrimitive::kMd5, kMd5Size, 64};
inline constexpr CRYPTO_ALG cryptoAlgSha1{CryptoPrimitive::kSha1, kSha1Size, 64};
inline constexpr CRYPTO_ALG cryptoAlgSha256{CryptoPrimitive::kSha256, kSha256Size, 64};
inline constexpr CRYPTO_ALG cryptoAlgSha384{CryptoPrimitive::kSha384, kSha384Size, 128};
inline constexpr CRYPTO_ALG cryptoAlgSha512{CryptoPrimitive::kSha512, kSha512Size, 128};
inline constexpr CRYPTO_ALG cryptoAlgAes{.primitive = CryptoPrimitive::kAes, .cipherBlockSize = kAesBlockSize};
inline constexpr CRYPTO_ALG cryptoAlg3Des{.primitive = CryptoPrimitive::kDes, .cipherBlockSize = kDesBlockSize};

enum class CipherDirection : uint8_t { kEncrypt, kDecrypt };

// One key or one running digest, on either back end. At most one of the four is set.
struct CRYPTO_HANDLES {
  void* cngKey = nullptr;
  void* cngHash = nullptr;
  uintptr_t capiKey = 0;
  uintptr_t capiHash = 0;
};

// What a context holds; CRYPTO_CTX adds the ownership.
struct CryptoState {
  const CRYPTO_ALG* algorithm = nullptr;  // null until it is set up
  std::array<CRYPTO_HANDLES, 3> handles;  // triple DES alone uses more than the first
  CipherDirection direction = CipherDirection::kEncrypt;
  ByteArray<kMaxDigestBlockSize> outerPad{};  // HMAC
  ByteArray<kAesBlockSize> chain{};           // CBC: the chaining value. CCM: the MAC so far
  ByteArray<kAesBlockSize> block{};           // CBC: the partial block. CCM: the nonce
  size_t position = 0;                        // CBC: the bytes in `block`
  uint32_t payloadSize = 0;                   // CCM
};

struct CRYPTO_CTX;

// Releases the handles and wipes the context, which can then be set up again. Every set-up begins with this.
void cryptoFree(CRYPTO_CTX& context);

// An operation on a context that is not set up for it gives kErrInvalidArgument. A failure of Windows gives
// kErrNoMemory or kErrFailed.
struct CRYPTO_CTX : CryptoState {
  CRYPTO_CTX() = default;
  CRYPTO_CTX(const CRYPTO_CTX&) = delete;
  CRYPTO_CTX& operator=(const CRYPTO_CTX&) = delete;
  ~CRYPTO_CTX() { cryptoFree(*this); }
};

}  // namespace vornik
