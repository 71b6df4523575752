/*
 * Runs the project's AES, triple DES, CBC and CCM calls and compares them with a second
 * implementation reached through `sim` and `reference`, using seeded random keys and texts. The
 * `CipherTest` cases run once per back end, and inputs go through in pieces, in one call, or with
 * one buffer as both source and target. The plain `Cipher` cases cover refused sizes and the block
 * that CBC deciphering withholds between calls.
 */
#include "crypto/cipher.h"

#include "sim/common/cipher.h"
#include "tests/crypto/fixture.h"
#include "tests/support/reference.h"

namespace vornik {
namespace {

using enum CipherDirection;

class CipherTest : public BackEndTest {
 protected:
  // Feeds the input in pieces of random size.
  Bytes streamCbc(CipherDirection direction, ByteView key, ByteView iv, ByteView in) {
    CRYPTO_CTX context;
    // The checks here are EXPECT and not ASSERT because googletest's fatal assertions return
    // without a value, which this function can't do.
    EXPECT_EQ(cryptoAesCbcInit(context, direction, key, iv), kOk);
    Bytes out(in.size());
    // `room` is the part of `out` not yet written. An update may write less or more than it was
    // fed, so it moves on by the reported `length` and not by the piece.
    MutableBytes room = out;
    size_t length = 0;
    // Stops once the drawn size, 0 to 39, reaches what is left, so the final call gets at least
    // one byte of a non-empty input. With 48 bytes and draws of 30 and 25, one update takes 30 and
    // the final call takes 18. A draw of 0 tests an empty update.
    for (size_t piece = 0; (piece = random_.below(40)) < in.size(); in = in.subspan(piece)) {
      EXPECT_EQ(cryptoCbcUpdate(context, in.first(piece), room, length), kOk);
      room = room.subspan(length);
    }
    EXPECT_EQ(cryptoCbcFinal(context, in, room, length), kOk);
    // The last call must fill the remaining room exactly: output is as long as input, with no
    // padding.
    EXPECT_EQ(length, room.size());
    return out;
  }
};
FOR_BACK_ENDS(CipherTest);

TEST_P(CipherTest, EcbAgreesWithLibcrypto) {
  const struct {
    const CRYPTO_ALG& ours;
    sim::Cipher theirs;
    Bytes key;
  } cases[] = {
      {cryptoAlgAes, sim::Cipher::kAes, random_.bytes(16)},
      {cryptoAlgAes, sim::Cipher::kAes, random_.bytes(24)},
      {cryptoAlgAes, sim::Cipher::kAes, random_.bytes(32)},
      {cryptoAlg3Des, sim::Cipher::kTripleDes, random_.bytes(16)},
      {cryptoAlg3Des, sim::Cipher::kTripleDes, random_.bytes(24)},
      {cryptoAlg3Des, sim::Cipher::kTripleDes, Bytes(24, 0)},  // weak, and a factory's administrator key
  };
  for (const auto& [ours, theirs, key] : cases) {
    // 48 bytes are whole blocks for both ciphers: three of AES or six of triple DES.
    const Bytes plain = random_.bytes(48);
    Bytes text = plain;
    ASSERT_EQ(cryptoEcb(ours, kEncrypt, key, text, text), kOk);
    EXPECT_EQ(text, sim::encryptEcb(theirs, key, plain)) << "key of " << key.size();
    ASSERT_EQ(cryptoEcb(ours, kDecrypt, key, text, text), kOk);
    EXPECT_EQ(text, plain);
  }
}

TEST_P(CipherTest, CbcAgreesWithLibcryptoInPiecesAndInPlace) {
  for (const size_t keySize : {16, 24, 32}) {
    for (const size_t size : {16, 32, 48, 256}) {
      const Bytes key = random_.bytes(keySize), iv = random_.bytes(16), plain = random_.bytes(size);
      const Bytes expected = sim::encryptCbc(sim::Cipher::kAes, key, iv, plain);
      EXPECT_EQ(streamCbc(kEncrypt, key, iv, plain), expected);
      EXPECT_EQ(streamCbc(kDecrypt, key, iv, expected), plain);

      Bytes text = plain;
      // An empty IV counts as sixteen zero bytes, which the reference call below is given
      // explicitly.
      ASSERT_EQ(cryptoAesCbc(kEncrypt, key, {}, text, text), kOk);
      EXPECT_EQ(text, sim::encryptCbc(sim::Cipher::kAes, key, Bytes(16), plain));
      ASSERT_EQ(cryptoAesCbc(kDecrypt, key, {}, text, text), kOk);
      EXPECT_EQ(text, plain);
    }
  }
}

TEST_P(CipherTest, CcmOpensWhatLibcryptoSealsAndNothingThatWasChanged) {
  for (const size_t size : {0, 1, 15, 16, 17, 64, 132, 248}) {
    const Bytes key = random_.bytes(kCcmKeySize), plain = random_.bytes(size);
    ByteArray<kCcmNonceSize> nonce{};
    std::ranges::copy(random_.bytes(nonce.size()), nonce.begin());
    Bytes sealed = reference::sealCcm(key, nonce, plain);
    Bytes out(size);
    const auto open = [&](ByteView in) {
      CRYPTO_CTX context;
      // The total announced here includes the tag. It stays that of `sealed` even when `in` is
      // shorter, which is how the cut input below gets refused.
      TRY(cryptoAesCcmInit(context, key, sealed.size(), nonce));
      size_t length = 0;
      return cryptoAesCcmFinal(context, in, out, length);
    };
    ASSERT_EQ(open(sealed), kOk) << size;
    EXPECT_EQ(out, plain);
    EXPECT_EQ(open(ByteView(sealed).subspan(1)), kErrBufferTooSmall);

    // The first byte is ciphertext, or tag when `size` is 0; the last is always tag.
    for (const size_t changed : {size_t{0}, sealed.size() - 1}) {
      sealed[changed] ^= 1;
      EXPECT_EQ(open(sealed), kErrInvalidData);
      // `out` still held the plaintext of the successful opening, so zeros show that a failed one
      // wipes it.
      EXPECT_TRUE(allBytesAre(out, 0));
      sealed[changed] ^= 1;
    }
  }
}

TEST(Cipher, RefusesWrongSizes) {
  Bytes out(32);
  // Neither cipher takes any of these key sizes; 16 and 24 fit both, and 32 fits AES.
  for (const size_t size : {0, 8, 20, 40}) {
    EXPECT_EQ(cryptoEcb(cryptoAlgAes, kEncrypt, Bytes(size), out, out), kErrInvalidArgument);
    EXPECT_EQ(cryptoEcb(cryptoAlg3Des, kEncrypt, Bytes(size), out, out), kErrInvalidArgument);
  }
  const Bytes key(16);
  // 17 bytes would fit the 32 of `out` but aren't whole blocks; the 48 below are whole blocks but
  // don't fit. Both give the same status.
  EXPECT_EQ(cryptoEcb(cryptoAlgAes, kEncrypt, key, Bytes(17), out), kErrBufferTooSmall);
  EXPECT_EQ(cryptoEcb(cryptoAlgAes, kEncrypt, key, Bytes(48), out), kErrBufferTooSmall);
  EXPECT_EQ(cryptoAesCbc(kEncrypt, key, {}, Bytes(20), out), kErrBufferTooSmall);
  EXPECT_EQ(cryptoAesCbc(kDecrypt, key, {}, Bytes(48), out), kErrBufferTooSmall);
  // Empty input is refused when deciphering, yet enciphering it two lines down succeeds and writes
  // nothing.
  EXPECT_EQ(cryptoAesCbc(kDecrypt, key, {}, {}, out), kErrBufferTooSmall);
  EXPECT_EQ(cryptoAesCbc(kEncrypt, key, Bytes(8), Bytes(16), out), kErrInvalidArgument);
  EXPECT_EQ(cryptoAesCbc(kEncrypt, key, {}, {}, out), kOk);
  EXPECT_TRUE(allBytesAre(out, 0));
}

TEST(Cipher, CbcDecipheringHoldsABlockBackUntilTheNextByte) {
  CRYPTO_CTX context;
  ASSERT_EQ(cryptoAesCbcInit(context, kDecrypt, Bytes(16)), kOk);
  Bytes out(16);
  // A value no call would report, so the 0 below must have been written by the update.
  size_t length = 99;
  ASSERT_EQ(cryptoCbcUpdate(context, Bytes(16), {}, length), kOk);
  EXPECT_EQ(length, 0U);
  // The 17th byte releases the held block, for which there is no room. The refusal must leave the
  // context as it was, since the same byte is accepted next.
  EXPECT_EQ(cryptoCbcUpdate(context, Bytes(1), {}, length), kErrBufferTooSmall);
  ASSERT_EQ(cryptoCbcUpdate(context, Bytes(1), out, length), kOk);
  EXPECT_EQ(length, 16U);
  // One byte is left over, which is no whole block.
  EXPECT_EQ(cryptoCbcFinal(context, {}, out, length), kErrBufferTooSmall);
}

}  // namespace
}  // namespace vornik
