#define OPENSSL_SUPPRESS_DEPRECATED  // PKCS1_MGF1 has no successor

#include "crypto/rsa.h"

#include <openssl/rsa.h>

#include "crypto/rsa_padding.h"
#include "tests/crypto/fixture.h"
#include "tests/support/reference.h"

namespace vornik {
namespace {

RSA_KEY ourCopyOf(const sim::RsaKey& theirs) {
  RSA_KEY key;
  EXPECT_EQ(rsaKeyFromCapiBlob(theirs.privateKeyBlob(), key), kOk);
  return key;
}

Bytes raw(const RSA_KEY& key, ByteView in) {
  Bytes out(in.size());
  EXPECT_EQ(rsaRawOperation(key, in, out), kOk);
  return out;
}

Bytes numbersOf(const RSA_KEY& key) {
  const auto [n, d, p, q, dP, dQ, qInv] = rsaGetKeyComponents(key);
  return sim::join({n, d, p, q, dP, dQ, qInv});
}

TEST(Rsa, RawOperationsAgreeWithLibcrypto) {
  Seeded random;
  for (const size_t bits : {1024, 2048, 4096}) {
    const sim::RsaKey theirs = sim::RsaKey::generate(bits);
    const RSA_KEY privateKey = ourCopyOf(theirs);
    RSA_KEY publicKey = privateKey;
    publicKey.coefficient = {};

    const Bytes modulus = theirs.parts().modulus;
    Bytes greatest = modulus;
    --greatest.back();
    const Bytes prime = sim::join({Bytes(bits / 16), theirs.parts().prime2});
    for (const Bytes& block : {Bytes(bits / 8), greatest, prime, sim::join({Bytes(1), random.bytes(bits / 8 - 1)})}) {
      EXPECT_EQ(raw(privateKey, block), theirs.privateOperation(block)) << bits;
      EXPECT_EQ(raw(publicKey, block), reference::encryptRsa(theirs, RSA_NO_PADDING, block)) << bits;
    }

    Bytes out(bits / 8);
    EXPECT_EQ(rsaRawOperation(privateKey, modulus, out), kErrRsaInputTooLarge);
    EXPECT_EQ(rsaRawOperation(privateKey, Bytes(5), out), kErrBufferTooSmall);
    EXPECT_TRUE(allBytesAre(out, 0));
  }
}

TEST(Rsa, AKeyIsCompletedFromItsPrimesInEitherOrder) {
  const sim::RsaKey theirs = sim::RsaKey::generate(1024);
  RSA_KEY whole = ourCopyOf(theirs);
  ASSERT_EQ(rsaCompleteKey(whole), kOk);
  EXPECT_GT(whole.prime1, whole.prime2);
  const Bytes block(128, 0x01);
  EXPECT_EQ(raw(whole, block), theirs.privateOperation(block));

  RSA_KEY swapped = whole;
  std::swap(swapped.prime1, swapped.prime2);
  std::swap(swapped.exponent1, swapped.exponent2);
  RSA_KEY bare = swapped;
  bare.modulus = {};
  bare.exponent1 = bare.exponent2 = bare.coefficient = {};
  for (RSA_KEY key : {swapped, bare}) {
    ASSERT_EQ(rsaCompleteKey(key), kOk);
    EXPECT_EQ(numbersOf(key), numbersOf(whole));
  }

  bare.prime2 = bare.prime1;
  EXPECT_EQ(rsaCompleteKey(bare), kErrInvalidData);
  whole.prime2 = {};
  Bytes out(128);
  EXPECT_EQ(rsaCompleteKey(whole), kErrInvalidData);
  EXPECT_EQ(rsaRawOperation(whole, block, out), kErrInvalidData);
}

TEST(Rsa, GenerationRefusesOtherSizesAndExponents) {
  RSA_KEY key;
  for (const size_t bits : {0, 1000, 4160}) EXPECT_EQ(rsaGenerateKey(key, bits), kErrBufferTooSmall);
  EXPECT_EQ(rsaGenerateKey(key, 1024, 3), kErrInvalidArgument);
}

// A blob, from a caller or a setting, says how large its key is: one above 4096 bits gets a status.
TEST(Rsa, ABlobOfAKeyAbove4096BitsIsRefused) {
  constexpr size_t kBitsAt = 12;  // behind the blob's header and the magic
  const Bytes blob = sim::RsaKey::generate(1024).privateKeyBlob();
  for (const uint32_t bits : {4104U, 4160U, 8192U, 0xFFFFFFC0U}) {
    Bytes larger = blob;
    std::ranges::copy(sim::littleEndian(bits, 4), larger.begin() + kBitsAt);
    if (bits <= 8192) larger.resize(kBitsAt + 8 + 9 * bits / 16, 0x11);
    RSA_KEY key;
    EXPECT_EQ(rsaKeyFromCapiBlob(larger, key), kErrInvalidData) << bits;
    EXPECT_EQ(key.bits, 0U);
  }
}

TEST(Rsa, Pkcs1PaddingsAgreeWithLibcrypto) {
  const sim::RsaKey theirs = sim::RsaKey::generate(2048);
  for (const size_t size : {1, 35, 245}) {
    const Bytes data(size, 0);
    Bytes block(256);
    ASSERT_EQ(rsaPkcs1Type1Pad(data, block), kOk);
    EXPECT_EQ(theirs.privateOperation(block), theirs.signPkcs1(data));

    ByteView unpadded;
    EXPECT_EQ(rsaPkcs1Type2Unpad(block, unpadded), kErrInvalidData);
    block = *theirs.privateOperation(reference::encryptRsa(theirs, RSA_PKCS1_PADDING, data));
    ASSERT_EQ(rsaPkcs1Type2Unpad(block, unpadded), kOk);
    EXPECT_EQ(copyOf(unpadded), data);
  }

  Bytes block(256), longBlock(513);
  ByteView unpadded;
  EXPECT_EQ(rsaPkcs1Type1Pad(Bytes(246), block), kErrBufferTooSmall);
  EXPECT_EQ(rsaPkcs1Type1Pad(Bytes(1), longBlock), kErrBufferTooSmall);
  EXPECT_EQ(rsaPkcs1Type2Unpad(longBlock, unpadded), kErrBufferTooSmall);
  for (const char* malformed : {"", "00", "0002", "0002 1111", "0102 11 00 22"}) {
    EXPECT_EQ(rsaPkcs1Type2Unpad(fromHex(malformed), unpadded), kErrInvalidData) << malformed;
  }
}

// 00 02, `fill` bytes that are not zero, 00 and data up to `size` bytes; `lead` replaces the first two.
Bytes type2Block(Seeded& random, size_t size, size_t fill, const Bytes& lead = {0x00, 0x02}) {
  Bytes padding = random.bytes(fill);
  std::ranges::replace(padding, 0, 0x5A);
  return sim::paddedTo(sim::join({lead, padding, Bytes{0}, random.bytes(size)}), size);
}

// What libcrypto takes out of the block, or nothing where it refuses it.
std::optional<Bytes> unpaddedByLibcrypto(const Bytes& block) {
  Bytes data(block.size());
  const int size = RSA_padding_check_PKCS1_type_2(data.data(), static_cast<int>(data.size()), block.data(),
                                                  static_cast<int>(block.size()), static_cast<int>(block.size()));
  if (size < 0) return std::nullopt;
  data.resize(static_cast<size_t>(size));
  return data;
}

TEST(Rsa, Type2BlocksAreJudgedAsLibcryptoJudgesThem) {
  Seeded random;
  for (const size_t size : {256, 384, 512}) {
    Bytes zeroInside = type2Block(random, size, 40);
    zeroInside[2 + 5] = 0;
    const struct {
      const char* what;
      Bytes block;
      bool valid;
    } cases[] = {
        {"no padding", type2Block(random, size, 0), false},
        {"1 byte of padding", type2Block(random, size, 1), false},
        {"7 bytes of padding", type2Block(random, size, 7), false},
        {"8 bytes of padding", type2Block(random, size, 8), true},
        {"9 bytes of padding", type2Block(random, size, 9), true},
        {"no data", type2Block(random, size, size - 3), true},
        {"no separator", type2Block(random, size, size - 2), false},
        {"a zero inside the padding", zeroInside, false},
        {"first byte 01", type2Block(random, size, 20, {0x01, 0x02}), false},
        {"type 1", type2Block(random, size, 20, {0x00, 0x01}), false},
        {"type 0", type2Block(random, size, 20, {0x00, 0x00}), false},
        {"no leading zero", type2Block(random, size, 20, {0x02, 0x5A}), false},
    };
    for (const auto& row : cases) {
      SCOPED_TRACE(testing::Message() << size << " bytes, " << row.what);
      const std::optional<Bytes> theirs = unpaddedByLibcrypto(row.block);
      ASSERT_EQ(theirs.has_value(), row.valid);
      ByteView ours;
      if (!row.valid) {
        EXPECT_EQ(rsaPkcs1Type2Unpad(row.block, ours), kErrInvalidData);
        continue;
      }
      ASSERT_EQ(rsaPkcs1Type2Unpad(row.block, ours), kOk);
      EXPECT_EQ(copyOf(ours), *theirs);
      EXPECT_EQ(ours.data() + ours.size(), row.block.data() + row.block.size()) << "the data lies in the block";
    }
  }
}

// An OAEP block over SHA-256 as libcrypto encodes it, with this label.
ByteArray<kOaepBlockSize> oaepBlock(const Bytes& message, const Bytes& label) {
  ByteArray<kOaepBlockSize> block{};
  EXPECT_EQ(RSA_padding_add_PKCS1_OAEP_mgf1(block.data(), static_cast<int>(block.size()), message.data(),
                                            static_cast<int>(message.size()), label.data(),
                                            static_cast<int>(label.size()), EVP_sha256(), EVP_sha256()),
            1);
  return block;
}

TEST(Rsa, OaepRefusesABlockForAnotherLabel) {
  const Bytes message = fromHex("0123456789");
  SecretBytes<kOaepBlockSize> decoded;
  ASSERT_EQ(rsaOaepDecode(oaepBlock(message, {}), kSha256Size, decoded), kOk);
  EXPECT_EQ(copyOf(decoded), message);

  for (const Bytes& label : {Bytes{0}, Bytes(32), fromHex("6c6162656c")}) {
    EXPECT_EQ(rsaOaepDecode(oaepBlock(message, label), kSha256Size, decoded), kErrInvalidData) << label.size();
  }
  EXPECT_EQ(rsaOaepDecode(oaepBlock(message, {}), kSha1Size, decoded), kErrInvalidData)
      << "the label's hash is SHA-256's";
  EXPECT_EQ(copyOf(decoded), message) << "a refusal leaves the message";
  const Bytes other = fromHex("abcdef");
  ASSERT_EQ(rsaOaepDecode(oaepBlock(other, {}), kSha256Size, decoded), kOk);
  EXPECT_EQ(copyOf(decoded), other);
}

using RsaTest = BackEndTest;
FOR_BACK_ENDS(RsaTest);

TEST_P(RsaTest, LibcryptoAcceptsAGeneratedKey) {
  for (const size_t bits : {1024, 2048}) {
    RSA_KEY key;
    ASSERT_EQ(rsaGenerateKey(key, bits), kOk);
    EXPECT_EQ(key.publicExponent, kRsaDefaultExponent);
    const auto [n, d, p, q, dP, dQ, qInv] = rsaGetKeyComponents(key);
    const auto theirs = sim::RsaKey::fromParts(
        {copyOf(n), fromHex("00010001"), copyOf(d), copyOf(p), copyOf(q), copyOf(dP), copyOf(dQ), copyOf(qInv)});
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->bits(), bits);

    // libcrypto has not looked at the private exponent, but the two short ones follow from it.
    RSA_KEY derived = key;
    derived.exponent1 = derived.exponent2 = {};
    ASSERT_EQ(rsaCompleteKey(derived), kOk);
    ASSERT_EQ(rsaCompleteKey(key), kOk);
    EXPECT_EQ(numbersOf(derived), numbersOf(key));
  }
}

TEST_P(RsaTest, Mgf1AgreesWithLibcrypto) {
  for (const size_t size : {0, 1, 20, 32, 33, 223}) {
    const Bytes seed = random_.bytes(size / 2);
    Bytes mask(size), expected(size);
    for (const auto& [ours, theirs] : {std::pair{&cryptoAlgSha1, EVP_sha1()}, {&cryptoAlgSha256, EVP_sha256()}}) {
      ASSERT_EQ(PKCS1_MGF1(expected.data(), size, seed.data(), seed.size(), theirs), 0);
      ASSERT_EQ(rsaMgf1(*ours, seed, mask), kOk);
      EXPECT_EQ(mask, expected);
    }
  }
}

TEST_P(RsaTest, OaepDecodesWhatLibcryptoEncodes) {
  const sim::RsaKey theirs = sim::RsaKey::generate(2048);
  ByteArray<kOaepBlockSize> block{};
  SecretBytes<kOaepBlockSize> decoded;
  for (const Bytes& message : {Bytes(), Bytes(32, 0), Bytes(32, 1), random_.bytes(190)}) {
    std::ranges::copy(*theirs.privateOperation(reference::encryptRsa(theirs, RSA_PKCS1_OAEP_PADDING, message)),
                      block.begin());
    ASSERT_EQ(rsaOaepDecode(block, kSha256Size, decoded), kOk);
    EXPECT_EQ(copyOf(decoded), message);
  }
  EXPECT_EQ(rsaOaepDecode(block, 65, decoded), kErrBufferTooSmall);
  block.front() = 1;
  EXPECT_EQ(rsaOaepDecode(block, kSha256Size, decoded), kErrInvalidData);
  EXPECT_EQ(rsaOaepDecode({}, kSha256Size, decoded), kErrInvalidData);
}

}  // namespace
}  // namespace vornik
