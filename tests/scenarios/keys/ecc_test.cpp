// Elliptic-curve keys: ECDSA, ECDH and the keys derived from an agreement.
#include <openssl/core_names.h>
#include <openssl/kdf.h>

#include "sim/common/random.h"
#include "sim/md/md_card.h"
#include "sim/provider/hash_names.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace {

using namespace sim;
using namespace support;

// The expected digest, computed by libcrypto alone. The buffer has room for the longest digest and
// is then cut to the length written, so SHA1 leaves 20 bytes.
Bytes hashed(const char* hash, const Bytes& message) {
  Bytes value(EVP_MAX_MD_SIZE);
  size_t size = 0;
  libcrypto::check(EVP_Q_digest(nullptr, hash, nullptr, message.data(), message.size(), value.data(), &size) == 1);
  return paddedTo(value, size);
}

// The expected HMAC, cut to its true length in the same way. Key and message are separate because
// the tests use the secret sometimes as the one and sometimes as part of the other.
Bytes hmac(const char* hash, const Bytes& key, const Bytes& message) {
  Bytes value(EVP_MAX_MD_SIZE);
  size_t size = 0;
  libcrypto::check(EVP_Q_mac(nullptr, "HMAC", nullptr, hash, nullptr, key.data(), key.size(), message.data(),
                             message.size(), value.data(), value.size(), &size) != nullptr);
  return paddedTo(value, size);
}

// One of libcrypto's own functions. `infoName` is what it calls its second input.
Bytes derived(const char* function, std::string hash, Bytes secret, const char* infoName, Bytes info, size_t size) {
  const libcrypto::Owner<EVP_KDF, EVP_KDF_free> kdf(EVP_KDF_fetch(nullptr, function, nullptr));
  const libcrypto::Owner<EVP_KDF_CTX, EVP_KDF_CTX_free> context(EVP_KDF_CTX_new(kdf.get()));
  // The parameters hold only addresses and need pointers to data that is not const. That is why
  // the function takes hash, secret and info by value: its own copies stay alive until the
  // derivation is done.
  const OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, hash.data(), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, secret.data(), secret.size()),
      OSSL_PARAM_construct_octet_string(infoName, info.data(), info.size()), OSSL_PARAM_construct_end()};
  // The length of this buffer tells the function how many bytes to derive.
  Bytes key(size);
  libcrypto::check(EVP_KDF_derive(context.get(), key.data(), key.size(), parameters) == 1);
  return key;
}

// Whether the container's key arrives at the same secret as a peer does.
testing::AssertionResult agrees(Provider& provider, KeySlot key) {
  const PublicKey publicKey(provider, key);
  // The peer's key must lie on the curve of the container's key, so its size is taken from the
  // public key just read.
  const EcKey peer = EcKey::generate(publicKey.bits());
  const Result<BYTE> agreement = agree(provider, key.container, peer);
  // The result is dereferenced below, so a failed agreement has to end here.
  if (!agreement.ok()) return testing::AssertionFailure() << "the agreement failed with " << agreement.status;
  // The provider gives no raw secret, so the two sides are compared by a digest. With no hash
  // named, BCRYPT_KDF_HASH uses SHA1.
  return testing::AssertionResult(*deriveKey(provider, *agreement, BCRYPT_KDF_HASH) ==
                                  hashed("SHA1", peer.agree(publicKey.onCurve())));
}

class Ecc : public ModelScenario {
 protected:
  void SetUp() override { ASSERT_OK(login()); }

  std::vector<size_t> curves() const {
    std::vector<size_t> bits;
    // Keeps the order of kCurves and leaves out the curves that the model lacks.
    std::ranges::copy_if(kCurves, std::back_inserter(bits), [&](size_t curve) { return model().hasCurve(curve); });
    return bits;
  }
};
FOR_MODELS(Ecc, model.hasCurve(256));

TEST_P(Ecc, GeneratedKeysSignAndAgree) {
  BYTE container = 0;
  for (const size_t bits : curves()) {
    SCOPED_TRACE(bits);
    const KeySlot ecdsa{container, ecdsaSpec(bits)};
    // Both keys of a curve share a container, one in each half; the increment then moves the next
    // curve on to a fresh container.
    const KeySlot ecdh{container++, ecdhSpec(bits)};
    ASSERT_OK(provider().generateKey(ecdsa, static_cast<DWORD>(bits)));
    // A size of 0 is taken from the key's kind, whereas the ECDSA key above names its size.
    ASSERT_OK(provider().generateKey(ecdh, 0));
    EXPECT_EQ(PublicKey(provider(), ecdsa).bits(), bits);
    for (const HashNames& names : kHashNames) EXPECT_TRUE(signsWith(provider(), ecdsa, names.hash));
    // A key meant for agreement has to sign as well.
    EXPECT_TRUE(signsWith(provider(), ecdh));
    EXPECT_TRUE(agrees(provider(), ecdh));

    // A digest of 28 bytes is handed over under the name of SHA-256, which has 32. The signature
    // must be for these 28 bytes as they are, which the check against the public key proves.
    const Bytes sha224 = randomBytes(28);
    EXPECT_TRUE(
        PublicKey(provider(), ecdsa).onCurve().verifies(sha224, *provider().sign(ecdsa, Hash::kSha256, sha224)));
  }
}

TEST_P(Ecc, ImportedKeysSignAndAgree) {
  BYTE container = 0;
  for (const size_t bits : curves()) {
    SCOPED_TRACE(bits);
    const KeySlot ecdsa{container, ecdsaSpec(bits)};
    const KeySlot ecdh{container++, ecdhSpec(bits)};
    for (const KeySlot slot : {ecdsa, ecdh}) {
      const EcKey key = EcKey::generate(bits);
      ASSERT_OK(provider().importKey(slot, privateBlob(key, slot.keySpec)));
      // The blob read from the provider is compared with one built from the key itself, so a
      // mistake in storing the point shows before any signature.
      EXPECT_EQ(*provider().publicKey(slot), publicBlob(key, slot.keySpec));
    }
    EXPECT_TRUE(signsWith(provider(), ecdsa));
    EXPECT_TRUE(agrees(provider(), ecdh));
  }
}

TEST_P(Ecc, KeysShareAContainerWithRsaKeys) {
  // Container 0 pairs an RSA signature key with an ECDH key, and container 1 an ECDSA key with an
  // RSA exchange key.
  const KeySlot slots[] = {{0, AT_SIGNATURE}, {0, AT_ECDHE_P256}, {1, AT_ECDSA_P256}, {1, AT_KEYEXCHANGE}};
  for (const KeySlot slot : slots) ASSERT_OK(provider().generateKey(slot, isRsaSpec(slot.keySpec) ? 2048 : 256));
  for (const KeySlot slot : slots) EXPECT_TRUE(signsWith(provider(), slot)) << slot.keySpec;
  EXPECT_TRUE(agrees(provider(), slots[1]));
  // The exchange half of container 1 holds an RSA key, so there is nothing to agree with.
  EXPECT_STATUS(agree(provider(), 1, EcKey::generate(256)), SCARD_E_INVALID_PARAMETER);
}

class Curves : public ModelScenario {};
FOR_EVERY_MODEL(Curves);

TEST_P(Curves, AreOfferedOnlyWhereTheCardHasThem) {
  ASSERT_OK(login());
  // Where the card has no P-256, the entry for agreements is null, so a caller must test it before
  // the call.
  EXPECT_EQ(provider().data().pfnCardConstructDHAgreement != nullptr, model().hasCurve(256));
  for (const size_t bits : kCurves) {
    CARD_KEY_SIZES sizes{CARD_KEY_SIZES_CURRENT_VERSION};
    const ResultCode status = provider().call(&CARD_DATA::pfnCardQueryKeySizes, ecdhSpec(bits), 0, &sizes);
    if (model().hasCurve(bits)) {
      EXPECT_OK(status);
      // A curve has just one size, so minimum, default and maximum are the same.
      EXPECT_EQ(std::tuple(sizes.dwMinimumBitlen, sizes.dwDefaultBitlen, sizes.dwMaximumBitlen),
                std::tuple(bits, bits, bits));
    } else {
      EXPECT_STATUS(status, SCARD_E_UNSUPPORTED_FEATURE);
      EXPECT_STATUS(provider().generateKey({0, ecdsaSpec(bits)}, 0), SCARD_E_UNSUPPORTED_FEATURE);
    }
  }
}

class Agreement : public Scenario {
 protected:
  // Gives the secret as the peer computes it.
  Bytes agreeOn(size_t bits) {
    const KeySlot key{0, ecdhSpec(bits)};
    const EcKey peer = EcKey::generate(bits);
    // This function returns a value, and the fatal assertions of GoogleTest work only in functions
    // that return void, hence the helper.
    mustSucceed(login().status, "the login");
    mustSucceed(provider().generateKey(key, 0), "the generation");
    // Remembered for derive(), so a later call of agreeOn() moves the derivations on to the new
    // agreement.
    index = *agree(provider(), key.container, peer);
    return peer.agree(PublicKey(provider(), key).onCurve());
  }

  Result<Bytes> derive(const wchar_t* kdf, std::vector<KdfBuffer> buffers = {}, DWORD flags = 0) {
    return deriveKey(provider(), index, kdf, std::move(buffers), flags);
  }

  ResultCode destroy(BYTE agreement) { return provider().call(&CARD_DATA::pfnCardDestroyDHAgreement, agreement, 0); }

  BYTE index = 0;
  // Four different texts, so that buffers joined in a wrong order or left out change the result.
  const Bytes a = bytesOf("first"), b = bytesOf("second"), c = bytesOf("third"), d = bytesOf("fourth");
};

TEST_F(Agreement, EveryDerivationOnEveryCurveIsLibcryptos) {
  for (const size_t bits : kCurves) {
    SCOPED_TRACE(bits);
    const Bytes secret = agreeOn(bits);
    for (const std::string hash : {"MD5", "SHA1", "SHA256", "SHA384", "SHA512"}) {
      // The buffers are mixed on purpose. Those to prepend keep their order in the list, and the
      // hash may stand anywhere among them.
      std::vector<KdfBuffer> buffers = {{KDF_SECRET_APPEND, c},
                                        {KDF_SECRET_PREPEND, a},
                                        kdfHash(std::wstring(hash.begin(), hash.end())),
                                        {KDF_SECRET_PREPEND, b}};
      // For this list the message is first, second, the secret, third.
      const Bytes message = join({a, b, secret, c});
      EXPECT_EQ(*derive(BCRYPT_KDF_HASH, buffers), hashed(hash.c_str(), message));
      // With this flag the secret is the HMAC key and is also part of the message, and the list
      // has no key of its own.
      EXPECT_EQ(*derive(BCRYPT_KDF_HMAC, buffers, KDF_USE_SECRET_AS_HMAC_KEY_FLAG),
                hmac(hash.c_str(), secret, message));
      // Now the key comes from the list, so the flag has to go; the two together are refused, as
      // another test shows.
      buffers.push_back({KDF_HMAC_KEY, d});
      EXPECT_EQ(*derive(BCRYPT_KDF_HMAC, buffers), hmac(hash.c_str(), d, message));
    }

    // The label goes before the seed whatever their order in the list. The result has 48 bytes,
    // the length of a TLS master secret.
    EXPECT_EQ(*derive(BCRYPT_KDF_TLS_PRF, {{KDF_TLS_PRF_SEED, b}, {KDF_TLS_PRF_LABEL, a}}),
              derived("TLS1-PRF", "MD5-SHA1", secret, OSSL_KDF_PARAM_SEED, join({a, b}), 48));

    // The hash follows the curve: 256 gives SHA256 and 384 gives SHA384, while 521 is capped at
    // 512 and gives SHA512 with a key of 64 bytes.
    const size_t hashBits = std::min<size_t>(bits, 512);
    // The fields are listed out of order, yet they must be joined as algorithm, party U, party V
    // and private information.
    EXPECT_EQ(*derive(BCRYPT_KDF_SP80056A_CONCAT,
                      {{KDF_SUPPPRIVINFO, d}, {KDF_PARTYVINFO, c}, {KDF_ALGORITHMID, a}, {KDF_PARTYUINFO, b}}),
              derived("SSKDF", "SHA" + std::to_string(hashBits), secret, OSSL_KDF_PARAM_INFO, join({a, b, c, d}),
                      hashBits / 8));
  }
}

TEST_F(Agreement, WrongDerivationsAreRefused) {
  agreeOn(256);
  // Each row breaks one rule: an unknown function, the HMAC flag on a plain hash, a buffer of the
  // wrong kind, HMAC without a key, HMAC with both key and flag, a PRF without its seed, and a
  // concatenation without party V.
  const struct {
    const wchar_t* kdf;
    std::vector<KdfBuffer> buffers;
    DWORD flags = 0;
  } cases[] = {
      {L"HKDF", {}},
      {BCRYPT_KDF_HASH, {}, KDF_USE_SECRET_AS_HMAC_KEY_FLAG},
      {BCRYPT_KDF_HASH, {{KDF_SECRET_HANDLE, a}}},
      {BCRYPT_KDF_HMAC, {}},
      {BCRYPT_KDF_HMAC, {{KDF_HMAC_KEY, a}}, KDF_USE_SECRET_AS_HMAC_KEY_FLAG},
      {BCRYPT_KDF_TLS_PRF, {{KDF_TLS_PRF_LABEL, a}}},
      {BCRYPT_KDF_SP80056A_CONCAT, {{KDF_ALGORITHMID, a}, {KDF_PARTYUINFO, b}}},
  };
  for (const auto& row : cases) {
    // The difference of the addresses is the row's index from 0, so a failure at 3 means HMAC
    // without a key.
    EXPECT_STATUS(derive(row.kdf, row.buffers, row.flags), SCARD_E_INVALID_PARAMETER) << &row - cases;
  }
  // A hash that is not offered gives a different error from a list that is put together wrongly.
  EXPECT_STATUS(derive(BCRYPT_KDF_HASH, {kdfHash(BCRYPT_MD4_ALGORITHM)}), SCARD_F_INTERNAL_ERROR);
}

// The base provider fills the current record; one of the first version gives the same key.
TEST_F(Agreement, EitherRecordGivesLibcryptosKey) {
  const Bytes secret = agreeOn(384);
  const std::vector<KdfBuffer> buffers = {kdfHash(BCRYPT_SHA256_ALGORITHM), {KDF_SECRET_APPEND, a}};
  for (const DWORD version : {CARD_DERIVE_KEY_VERSION, CARD_DERIVE_KEY_VERSION_TWO}) {
    EXPECT_EQ(*deriveKey(provider(), index, BCRYPT_KDF_HASH, buffers, 0, version), hashed("SHA256", join({secret, a})))
        << version;
    // Asked only for the size, either version reports the 32 bytes of SHA256.
    EXPECT_EQ(deriveKey(provider(), index, BCRYPT_KDF_HASH, buffers, CARD_BUFFER_SIZE_ONLY, version)->size(), 32U);
  }
  EXPECT_STATUS(deriveKey(provider(), index, BCRYPT_KDF_HASH, buffers, 0, 3), ERROR_REVISION_MISMATCH);
  EXPECT_STATUS(deriveKey(provider(), index, BCRYPT_KDF_HASH, buffers, CARD_RETURN_KEY_HANDLE, CARD_DERIVE_KEY_VERSION),
                SCARD_E_INVALID_PARAMETER)
      << "a record of the first version has no key handle";
}

// The library gives the derived bytes, and no key handle in their place.
TEST_F(Agreement, AKeyHandleIsNotGiven) {
  agreeOn(256);
  // The record takes pointers to text that is not const, so the names are copied into local
  // arrays.
  wchar_t kdf[] = BCRYPT_KDF_HASH;
  wchar_t algorithm[] = BCRYPT_AES_ALGORITHM;
  BCryptBufferDesc list{BCRYPTBUFFER_VERSION, 0, nullptr};
  for (const DWORD flags : {CARD_RETURN_KEY_HANDLE, CARD_RETURN_KEY_HANDLE | CARD_BUFFER_SIZE_ONLY}) {
    // The handle starts with a recognisable value, so that any write to it would be noticed.
    CARD_DERIVE_KEY info{CARD_DERIVE_KEY_VERSION_TWO, flags, kdf, index, &list, nullptr, 0, algorithm, 256, 0x5A5A};
    EXPECT_STATUS(provider().call(&CARD_DATA::pfnCardDeriveKey, &info), SCARD_E_UNSUPPORTED_FEATURE) << flags;
    // A refusal must leave the caller's record as it was, flags and handle included.
    EXPECT_EQ(std::tuple(info.dwFlags, info.pbDerivedKey, info.cbDerivedKey, info.hKey),
              std::tuple(flags, nullptr, 0U, CARD_KEY_HANDLE{0x5A5A}));
  }
  EXPECT_EQ(deriveKey(provider(), index, BCRYPT_KDF_HASH)->size(), 20U) << "the agreement is still there";
}

TEST_F(Agreement, OnlyTheSizeOfAKeyIsToldAfterTheLogout) {
  agreeOn(384);
  ASSERT_OK(provider().logout());
  // The size follows from the curve alone, 48 bytes for P-384, so neither a login nor the party
  // information is needed.
  EXPECT_EQ(derive(BCRYPT_KDF_SP80056A_CONCAT, {}, CARD_BUFFER_SIZE_ONLY)->size(), 48U);
  EXPECT_STATUS(derive(BCRYPT_KDF_HASH), SCARD_W_SECURITY_VIOLATION);
  // Without a login an agreement can be neither used nor destroyed, nor can a new one be made.
  EXPECT_STATUS(destroy(index), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(agree(provider(), 0, EcKey::generate(384)), SCARD_W_SECURITY_VIOLATION);
}

TEST_F(Agreement, TheLowestFreeOf255IndexesIsTaken) {
  agreeOn(256);
  const EcKey peer = EcKey::generate(256);
  // Indexes start at 1 and agreeOn() holds that one, so 254 more agreements fill 2 to 255 and the
  // next one finds no room.
  for (int expected = 2; expected <= 255; ++expected) ASSERT_EQ(*agree(provider(), 0, peer), expected);
  EXPECT_STATUS(agree(provider(), 0, peer), SCARD_E_NO_MEMORY);

  ASSERT_OK(destroy(7));
  EXPECT_STATUS(destroy(7), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(deriveKey(provider(), 7, BCRYPT_KDF_HASH), SCARD_E_INVALID_PARAMETER);
  // Only 7 has been freed, so it must be given out again.
  EXPECT_EQ(*agree(provider(), 0, peer), 7);
}

TEST_F(Agreement, APeerThatDoesNotFitIsRefused) {
  agreeOn(256);
  // Builds the record by hand, because agree() takes a whole key and could not pass on a malformed
  // blob.
  const auto agreeWith = [&](Input blob) {
    CARD_DH_AGREEMENT_INFO info{CARD_DH_AGREEMENT_INFO_VERSION, 0, 0, blob.size(), blob.data()};
    return provider().call(&CARD_DATA::pfnCardConstructDHAgreement, &info);
  };
  const EcKey peer = EcKey::generate(256);
  Bytes blob = publicBlob(peer, AT_ECDHE_P256);
  // The cases in turn: a blob one byte short, one marked as an ECDSA key, a point of another
  // curve, and a container that has no key.
  EXPECT_STATUS(agreeWith(paddedTo(blob, blob.size() - 1)), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(agreeWith(publicBlob(peer, AT_ECDSA_P256)), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(agree(provider(), 0, EcKey::generate(384)), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(agree(provider(), 1, peer), SCARD_E_INVALID_PARAMETER);
  // The blob ends with the lowest byte of Y. Only two values of Y fit a given X, so changing its
  // last bit takes the point off the curve.
  blob.back() ^= 1;
  EXPECT_STATUS(agreeWith(blob), SCARD_E_INVALID_PARAMETER) << "a point that is not on the curve";
  // Index 1 is held by agreeOn(), so the first agreement after all the refusals gets 2.
  EXPECT_EQ(*agree(provider(), 0, peer), 2) << "a refusal takes no index";
}

TEST_F(Agreement, ASecretOfAnotherLengthIsAFailure) {
  agreeOn(256);
  // A P-256 secret has 32 bytes, so the card is made to answer with none, one too few and one too
  // many.
  for (const size_t size : {0, 31, 33}) {
    cardAs<md::MdCard>().rewriteAnswers([=](const Command& command, Answer& answer) {
      if (command.ins == md::ins::kPerformOperation) answer = {Bytes(size, 1)};
    });
    EXPECT_FALSE(agree(provider(), 0, EcKey::generate(256)).ok()) << size;
  }
}

TEST_F(Agreement, TheTestToolMayLeaveTheTerminatorOutOfSha1) {
  if (ranAgainAs("cmck.exe")) return;
  agreeOn(256);
  wchar_t name[] = BCRYPT_SHA1_ALGORITHM;
  wchar_t kdf[] = BCRYPT_KDF_HASH;
  // The name SHA1 has four wide characters, which take 8 bytes; with its terminator it would take
  // 10.
  BCryptBuffer buffer{8, KDF_HASH_ALGORITHM, name};
  BCryptBufferDesc list{BCRYPTBUFFER_VERSION, 1, &buffer};
  CARD_DERIVE_KEY info{CARD_DERIVE_KEY_VERSION, CARD_BUFFER_SIZE_ONLY, kdf, index, &list};
  ASSERT_OK(provider().call(&CARD_DATA::pfnCardDeriveKey, &info));
  // The library writes to the caller's record: the size of a SHA1 key goes in, the flag is
  // cleared, and the buffer's length is corrected from 8 to 10.
  EXPECT_EQ(std::tuple(info.cbDerivedKey, info.dwFlags, buffer.cbBuffer), std::tuple(20U, 0U, 10U));
}

}  // namespace
