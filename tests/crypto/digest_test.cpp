/*
 * Checks hashes, HMAC and PBKDF2 against libcrypto's own functions for the same random input, on
 * each back end. `kAlgorithms` pairs each project algorithm with its libcrypto counterpart and
 * drives both the hash and the HMAC test. The rest covers random bytes and the states of a
 * context: what it refuses before set-up, under the wrong set-up and after its final call.
 */
#include "crypto/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto/cipher.h"
#include "crypto/random.h"
#include "tests/crypto/fixture.h"

namespace vornik {
namespace {

struct Algorithm {
  const CRYPTO_ALG& ours;
  // Holds the getter and not its result, so libcrypto isn't called while the table is built.
  const EVP_MD* (*theirs)();
};

const Algorithm kAlgorithms[] = {{cryptoAlgMd5, EVP_md5},
                                 {cryptoAlgSha1, EVP_sha1},
                                 {cryptoAlgSha256, EVP_sha256},
                                 {cryptoAlgSha384, EVP_sha384},
                                 {cryptoAlgSha512, EVP_sha512}};

using DigestTest = BackEndTest;
FOR_BACK_ENDS(DigestTest);

TEST_P(DigestTest, DigestsAgreeWithLibcryptoHoweverTheMessageIsCut) {
  for (const auto& [ours, theirs] : kAlgorithms) {
    // 55 bytes plus the 0x80 mark and an 8-byte length fill a 64-byte block exactly; 56 need a
    // second one. 111 and 112 are the same edge for SHA-384 and SHA-512, with 128-byte blocks and
    // a 16-byte length.
    for (const size_t size : {0, 1, 55, 56, 64, 111, 112, 128, 1000}) {
      const Bytes message = random_.bytes(size);
      Bytes expected(EVP_MD_get_size(theirs()));
      ASSERT_TRUE(EVP_Digest(message.data(), size, expected.data(), nullptr, theirs(), nullptr));

      // Ranges from 0 to `size` inclusive, so either part can be empty.
      const size_t cut = random_.below(size + 1);
      DigestBytes digest;
      ASSERT_EQ(cryptoHash(ours, {ByteView(message).first(cut), ByteView(message).subspan(cut)}, digest), kOk);
      EXPECT_EQ(copyOf(digest), expected) << EVP_MD_get0_name(theirs()) << " of " << size;
    }
  }
}

TEST_P(DigestTest, HmacAgreesWithLibcryptoForKeysAroundTheBlockSize) {
  for (const auto& [ours, theirs] : kAlgorithms) {
    // HMAC first hashes a key longer than the block, so 65 is the first such size for MD5, SHA-1
    // and SHA-256, and 129 for the other two.
    for (const size_t keySize : {0, 1, 63, 64, 65, 127, 128, 129, 300}) {
      for (const size_t size : {0, 64, 201}) {
        const Bytes key = random_.bytes(keySize + 1);  // libcrypto wants an address even for no bytes
        const Bytes message = random_.bytes(size);
        Bytes expected(ours.digestSize);
        ASSERT_TRUE(HMAC(theirs(), key.data(), keySize, message.data(), size, expected.data(), nullptr));

        DigestBytes mac;
        ASSERT_EQ(cryptoHmac(ours, ByteView(key).first(keySize), {message}, mac), kOk);
        EXPECT_EQ(copyOf(mac), expected) << EVP_MD_get0_name(theirs()) << ", key of " << keySize;
      }
    }
  }
}

TEST_P(DigestTest, Pbkdf2AgreesWithLibcrypto) {
  const struct {
    size_t passwordSize, keySize;
    uint32_t iterations;
  } cases[] = {{0, 32, 2}, {4, 1, 0}, {4, 40, 1}, {65, 65, 3}, {8, 24, 10003}};
  // Zero iterations must give the result of one. The 65-byte password exceeds SHA-256's block and
  // is hashed first, and its 65-byte key takes two whole 32-byte outputs and one byte of a third.
  for (const auto& [passwordSize, keySize, iterations] : cases) {
    const Bytes password = random_.bytes(passwordSize);
    const Bytes salt = random_.bytes(kPbkdf2SaltSize);
    Bytes expected(keySize), key(keySize);
    ASSERT_TRUE(PKCS5_PBKDF2_HMAC(asText(password).data(), passwordSize, salt.data(), salt.size(),
                                  std::max(iterations, 1U), EVP_sha256(), keySize, expected.data()));
    ASSERT_EQ(cryptoPbkdf2Sha256(password, ByteView(salt).first<kPbkdf2SaltSize>(), iterations, key), kOk);
    EXPECT_EQ(key, expected) << iterations << " iterations";
  }
}

TEST_P(DigestTest, RandomBytesDiffer) {
  Bytes first(32), second(32);
  ASSERT_EQ(cryptoRandom(first), kOk);
  ASSERT_EQ(cryptoRandom(second), kOk);
  EXPECT_NE(first, second);
  EXPECT_EQ(cryptoRandom({}), kErrInvalidArgument);
}

TEST(Context, ServesOnlyWhatItWasSetUpForAndIsWipedAtTheEnd) {
  const Bytes key(16, 0x11);
  Bytes block(16);
  DigestBytes digest;
  CRYPTO_CTX context;
  EXPECT_EQ(cryptoHashInit(context, cryptoAlgAes), kErrInvalidArgument);
  EXPECT_EQ(cryptoCipherInit(context, cryptoAlgSha1, CipherDirection::kEncrypt, key), kErrInvalidArgument);
  // Both set-ups above failed, so the context still serves nothing.
  EXPECT_EQ(cryptoHashUpdate(context, block), kErrInvalidArgument);

  ASSERT_EQ(cryptoHmacInit(context, cryptoAlgSha1, key), kOk);
  // The refused cipher call must not disturb the HMAC, which is finished next.
  EXPECT_EQ(cryptoCipherEcb(context, block, block), kErrInvalidArgument);
  ASSERT_EQ(cryptoHmacFinal(context, digest), kOk);
  // Looks at the raw bytes of the context; with its state wiped, a second final call is refused.
  EXPECT_TRUE(allBytesAre(bytesOf<CryptoState>(context), 0));
  EXPECT_EQ(cryptoHmacFinal(context, digest), kErrInvalidArgument);
}

}  // namespace
}  // namespace vornik
