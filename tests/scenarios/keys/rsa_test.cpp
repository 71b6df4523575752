// RSA keys: generated and imported, signing and decrypting.
#include "sim/common/random.h"
#include "sim/md/md_card.h"
#include "sim/net/net_card.h"
#include "sim/provider/caller_heap.h"
#include "sim/provider/hash_names.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace {

using namespace sim;
using namespace support;

// Makes RSA keys on the card or on the host, uses them through the provider and checks the results
// with the public key on the host. One fixture runs over every model and chooses the expected
// outcome from the model's properties, while the other sends hand-built requests or alters the
// card's answers. Both slots lie in the same container, so a mix-up of its two halves shows. Tests
// that count card commands rely on the log being cleared after the key is made.
constexpr KeySlot kExchange{2, AT_KEYEXCHANGE};
constexpr KeySlot kSignature{2, AT_SIGNATURE};

class Rsa : public ModelScenario {
 protected:
  void SetUp() override { ASSERT_OK(login()); }

  // SHA-1 is refused from FIPS level 3 on. At level 3, kSha1 gives false and kSha256 gives true;
  // at level 2 both give true.
  bool signsWithHash(Hash hash) const { return hash != Hash::kSha1 || model().fipsLevel < 3; }

  // The key must already exist in the slot. The signature through signsWith() is expected to
  // succeed with each listed hash on each model; only the outcome of PSS depends on the model and
  // the hash.
  void expectSignatures(KeySlot key) {
    const PublicKey publicKey(provider(), key);
    for (const HashNames& names : kHashNames) {
      SCOPED_TRACE(names.digestInfoPrefix);
      EXPECT_TRUE(signsWith(provider(), key, names.hash));

      const Bytes digest = randomBytes(digestSize(names.hash));
      // The last argument is the salt length, which equals the digest's, 32 bytes for SHA-256. The
      // digest is random, as verification takes it directly and needs no message.
      const Result<Bytes> pss = provider().signPss(key, names.hash, digest, static_cast<DWORD>(digest.size()));
      // This case comes first because a virtual card answers ERROR_INVALID_DATA whatever the hash,
      // even for one that the next case would expect to be unsupported.
      if (model().isVirtual) {
        EXPECT_STATUS(pss, ERROR_INVALID_DATA) << "it has neither PSS nor raw signatures";
      } else if (!signsWithHash(names.hash)) {
        EXPECT_STATUS(pss, SCARD_E_UNSUPPORTED_FEATURE);
      } else {
        EXPECT_TRUE(publicKey.verifiesPss(names.hash, digest, *pss));
      }
    }
  }

  // Works on the exchange half alone, so a key must have been generated or imported there before.
  void expectDecryptions() {
    const PublicKey publicKey(provider(), kExchange);
    const Bytes secret = randomBytes(32);
    for (const HashNames& names : kHashNames) {
      const Result<Bytes> plain = provider().decrypt(
          kExchange.container, publicKey.encrypt(secret, CARD_PADDING_OAEP, names.hash), CARD_PADDING_OAEP, names.hash);
      if (model().isNet() || model().isVirtual) {
        EXPECT_STATUS(plain, SCARD_E_UNSUPPORTED_FEATURE);
      } else {
        EXPECT_EQ(*plain, secret);
      }
    }

    const size_t size = publicKey.bits() / 8;
    // PKCS #1 padding takes at least 11 bytes: two leading bytes, eight of filler and a zero. With
    // 2048 bits the second message is therefore the longest possible, 256 - 11 = 245 bytes.
    for (const Bytes& message : {secret, randomBytes(size - 11)}) {
      EXPECT_EQ(*provider().decrypt(kExchange.container, publicKey.encrypt(message)), message);
    }
    // An MD card removes the padding even then, and the library puts this one back.
    const Bytes block = join({Bytes{0, 2}, Bytes(size - secret.size() - 3, 0x11), Bytes{0}, secret});
    // With 2048 bits the block is 2 + 221 + 1 + 32 = 256 bytes. A .NET card gets it encrypted as
    // it stands and must return it unchanged. The other models get the secret with ordinary
    // padding, yet the same block with its 0x11 filler is expected back.
    const Bytes cryptogram = model().isNet() ? publicKey.encrypt(block, CARD_PADDING_NONE) : publicKey.encrypt(secret);
    EXPECT_EQ(*provider().decrypt(kExchange.container, cryptogram, CARD_PADDING_NONE), block);
  }
};
FOR_EVERY_MODEL(Rsa);

// With both halves filled, a signature by the wrong one would not verify.
TEST_P(Rsa, GeneratedKeysSignAndDecrypt) {
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_OK(provider().generateKey(kSignature, 2048));
  // Without padding the same input and key give the same result, so different results prove that
  // the halves hold different keys. The leading byte 1 keeps the number below a 2048-bit modulus.
  EXPECT_NE(PublicKey(provider(), kExchange).encrypt(Bytes(256, 1), CARD_PADDING_NONE),
            PublicKey(provider(), kSignature).encrypt(Bytes(256, 1), CARD_PADDING_NONE));
  expectSignatures(kSignature);
  expectSignatures(kExchange);
  expectDecryptions();
}

TEST_P(Rsa, ImportedKeysSignAndDecrypt) {
  for (const KeySlot slot : {kExchange, kSignature}) {
    const RsaKey key = RsaKey::generate(2048);
    // The blob's own algorithm holds over the key spec.
    ASSERT_OK(provider().importKey({slot.container, AT_KEYEXCHANGE}, privateBlob(key, slot.keySpec)));
    // Both imports name AT_KEYEXCHANGE, so finding the second key under AT_SIGNATURE shows that
    // the blob decided where it went.
    EXPECT_EQ(*provider().publicKey(slot), publicBlob(key, slot.keySpec));
  }
  expectSignatures(kSignature);
  // The exchange half was imported first, so this also shows that the second import into the
  // container left it alone.
  expectDecryptions();
}

TEST_P(Rsa, KeysHaveTheLargestSizeThatTheCardReports) {
  CARD_KEY_SIZES sizes{CARD_KEY_SIZES_CURRENT_VERSION};
  ASSERT_OK(provider().call(&CARD_DATA::pfnCardQueryKeySizes, AT_KEYEXCHANGE, 0, &sizes));
  EXPECT_EQ(sizes.dwMinimumBitlen, 2048U);
  EXPECT_EQ(sizes.dwDefaultBitlen, 2048U);
  EXPECT_EQ(sizes.dwMaximumBitlen, model().maxRsaBits);
  // With a maximum of 4096 the sizes are 2048, 3072 and 4096, hence a step of 1024. Otherwise no
  // step is reported.
  EXPECT_EQ(sizes.dwIncrementalBitlen, model().maxRsaBits == 4096 ? 1024U : 0U);

  // One step too many, such as 5120 bits where 4096 is the maximum.
  EXPECT_STATUS(provider().generateKey(kExchange, sizes.dwMaximumBitlen + 1024), SCARD_E_UNSUPPORTED_FEATURE);
  ASSERT_OK(provider().generateKey(kExchange, sizes.dwMaximumBitlen));
  EXPECT_EQ(PublicKey(provider(), kExchange).bits(), model().maxRsaBits);
  EXPECT_TRUE(signsWith(provider(), kExchange, Hash::kSha512));
  expectDecryptions();
}

TEST_P(Rsa, ACryptogramThatIsNoneStaysAsItWas) {
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  // Decrypts to 256 bytes of 1, which do not begin with 0 and 2 and so carry no valid PKCS #1
  // padding. It is reversed because CryptoAPI keeps RSA numbers with the lowest byte first.
  const Bytes cryptogram = reversed(PublicKey(provider(), kExchange).encrypt(Bytes(256, 1), CARD_PADDING_NONE));
  Input data = cryptogram;
  CARD_RSA_DECRYPT_INFO info{2,       kExchange.container, AT_KEYEXCHANGE, data.data(), data.size(),
                             nullptr, CARD_PADDING_PKCS1};
  EXPECT_FALSE(provider().call(&CARD_DATA::pfnCardRSADecrypt, &info).ok());
  // The call decrypts in place, so a failure must leave neither a part of the plaintext in the
  // buffer nor a changed length.
  EXPECT_EQ(data.bytes(), cryptogram);
  EXPECT_EQ(info.cbData, cryptogram.size());
}

class RsaRequests : public Scenario {
 protected:
  void makeKey() {
    ASSERT_OK(login());
    ASSERT_OK(provider().generateKey(kExchange, 2048));
    // Commands from login and generation would spoil the counts in the tests. Only an MD card may
    // be cast by mdCard(), so other kinds are left out.
    if (model().kind == CardKind::kMd) mdCard().clearLog();
  }

  // The result only points into the given data, which must outlive it. The fields that are not
  // listed start as zero.
  CARD_SIGNING_INFO signing(Input& data, ALG_ID hash = CALG_SHA_256) {
    return {CARD_SIGNING_INFO_CURRENT_VERSION, kExchange.container, AT_KEYEXCHANGE, 0, hash, data.data(), data.size()};
  }

  // Takes the request by value, so the caller's copy does not show what the call filled in; a test
  // that needs those fields makes the call itself. The signature is taken from the caller's heap
  // only on success and reversed into the byte order that PublicKey expects.
  Result<Bytes> sign(CARD_SIGNING_INFO info) {
    const ResultCode status = provider().call(&CARD_DATA::pfnCardSignData, &info);
    return {status, status.ok() ? reversed(caller_heap::take(info.pbSignedData, info.cbSignedData)) : Bytes()};
  }

  md::MdCard& mdCard() { return cardAs<md::MdCard>(); }

  // Changes the answer of PERFORM SECURITY OPERATION with that P1.
  void changeAnswer(uint8_t p1, const Answer& replacement) {
    // Captures by copy, since the rewriting goes on after this method has returned and its
    // arguments are gone. Commands with another instruction or P1 keep their true answer.
    mdCard().rewriteAnswers([=](const Command& command, Answer& answer) {
      if (command.ins == md::ins::kPerformOperation && command.p1 == p1) answer = replacement;
    });
  }
};

TEST_F(RsaRequests, ImportOnlyReadsTheCallersBlob) {
  const Bytes blob = privateBlob(RsaKey::generate(2048), AT_SIGNATURE);
  // Memory from VirtualAlloc has its pages to itself, so making them read-only affects no other
  // data. Any write to the blob then raises an access violation.
  auto* const page = static_cast<BYTE*>(VirtualAlloc(nullptr, blob.size(), MEM_COMMIT, PAGE_READWRITE));
  std::ranges::copy(blob, page);
  DWORD protection = 0;
  ASSERT_TRUE(VirtualProtect(page, blob.size(), PAGE_READONLY, &protection));

  ASSERT_OK(login());
  // The direct call hands over this very page.
  EXPECT_OK(provider().call(&CARD_DATA::pfnCardCreateContainer, 2, CARD_CREATE_CONTAINER_KEY_IMPORT, 0, 0, page));
  EXPECT_TRUE(signsWith(provider(), kSignature));
  VirtualFree(page, 0, MEM_RELEASE);
}

TEST_F(RsaRequests, ThePrivateExponentStaysOnTheHost) {
  const RsaKey key = RsaKey::generate(2048);
  ASSERT_OK(login());
  ASSERT_OK(provider().importKey(kExchange, privateBlob(key, AT_KEYEXCHANGE)));

  // Finds the first logged command whose data contains the number as one unbroken run of bytes, or
  // the end of the log.
  const auto sent = [&](const Bytes& number) {
    return std::ranges::find_if(mdCard().log(), [&](const md::LogEntry& entry) {
      return !std::ranges::search(entry.command.data, number).empty();
    });
  };
  EXPECT_EQ(sent(key.parts().privateExponent), mdCard().log().end());
  // The prime does have to be sent, so finding it shows that the search works. Without this, the
  // absence of the exponent would prove little. It also protects the dereference in the next
  // check.
  ASSERT_NE(sent(key.parts().prime1), mdCard().log().end());
  EXPECT_TRUE(md::isSecured(sent(key.parts().prime1)->command));
}

TEST_F(RsaRequests, ANetCardTakesAKeyThatTheHostGenerated) {
  useModel("net");
  // Must be set before makeKey(), which generates the key.
  sandbox.set("Crypto", "DotNetOBKGType", 1);
  makeKey();
  EXPECT_TRUE(signsWith(provider(), kExchange));
  // Neither half counts as generated on the card, although the key came from generateKey().
  EXPECT_EQ(cardAs<net::NetCard>().service().storage.containers.generatedFlags(kExchange.container), Bytes({0, 0}));
}

TEST_F(RsaRequests, ASizeQueryNeedsNoSignature) {
  makeKey();
  Input digest = randomBytes(32);
  CARD_SIGNING_INFO info = signing(digest);
  info.dwSigningFlags = CARD_BUFFER_SIZE_ONLY;
  ASSERT_OK(provider().call(&CARD_DATA::pfnCardSignData, &info));
  // A signature is as long as the modulus, 2048 / 8 = 256 bytes, so the size is known without
  // signing.
  EXPECT_EQ(info.cbSignedData, 256U);
  EXPECT_EQ(info.pbSignedData, nullptr);
  EXPECT_EQ(mdCard().countCommands(md::ins::kPerformOperation), 0U);
}

TEST_F(RsaRequests, DataWithoutAHashNameIsSignedAsItIs) {
  makeKey();
  // The length of an MD5 and a SHA-1 digest together, 16 + 20 bytes.
  Input tlsDigests = randomBytes(36);
  CARD_SIGNING_INFO info = signing(tlsDigests, CALG_SSL3_SHAMD5);
  info.dwVersion = CARD_SIGNING_INFO_BASIC_VERSION;
  info.dwPaddingType = CARD_PADDING_PSS;  // lies behind a record of version 1
  // Applying the public key without padding undoes the signature and lays the padded block open.
  // It has 2 + 217 + 1 + 36 = 256 bytes, with no hash name before the data.
  EXPECT_EQ(PublicKey(provider(), kExchange).encrypt(*sign(info), CARD_PADDING_NONE),
            join({Bytes{0, 1}, Bytes(217, 0xFF), Bytes{0}, tlsDigests.bytes()}));

  // One byte more than the 36 accepted above.
  Input tooLongForTheCard = randomBytes(37);
  EXPECT_STATUS(sign(signing(tooLongForTheCard, 0)), ERROR_INVALID_DATA);
}

TEST_F(RsaRequests, ADigestInfoWithoutParametersIsToleratedBySetting) {
  makeKey();
  const Bytes digest = randomBytes(32);
  // A DigestInfo for SHA-256 whose algorithm has only its OID and lacks the usual NULL after it.
  // That makes the inner length 0x0B and not 0x0D, and the outer one 13 + 34 = 47, or 0x2F.
  Input digestInfo = join({fromHex("302F 300B 0609608648016503040201 0420"), digest});
  EXPECT_TRUE(PublicKey(provider(), kExchange).verifies(Hash::kSha256, digest, *sign(signing(digestInfo, 0))));
  // The same request is refused as soon as the tolerance is off, with no new provider in between.
  sandbox.set("Crypto", "ToleranceHASHOID", 0);
  EXPECT_STATUS(sign(signing(digestInfo, 0)), ERROR_INVALID_DATA);
}

TEST_F(RsaRequests, ABlockWithoutPkcs1PaddingIsNotSigned) {
  makeKey();
  // It has the full 256 bytes, and the leading zero keeps it below the modulus. So neither its
  // length nor its value is a reason to refuse it, only the missing padding.
  Input block = join({Bytes{0}, randomBytes(255)});
  CARD_SIGNING_INFO info = signing(block, 0);
  info.dwSigningFlags = CARD_PADDING_INFO_PRESENT;
  info.dwPaddingType = CARD_PADDING_NONE;
  EXPECT_STATUS(sign(info), ERROR_INVALID_DATA);
  EXPECT_EQ(mdCard().countCommands(md::ins::kPerformOperation), 0U);
}

TEST_F(RsaRequests, WrongSigningRequestsAreRefused) {
  // Fills only the exchange half of container 2. The rows for an empty half and an empty container
  // depend on that.
  makeKey();
  Input digest = randomBytes(32);
  const struct {
    const char* what;
    // Spoils one field of a request that is otherwise valid, so the status belongs to that field.
    // The lambdas must capture nothing to convert to this pointer.
    void (*spoil)(CARD_SIGNING_INFO&);
    ResultCode status;
  } cases[] = {
      {"version", [](auto& info) { info.dwVersion = 3; }, ERROR_REVISION_MISMATCH},
      {"key spec", [](auto& info) { info.dwKeySpec = 9; }, SCARD_E_INVALID_PARAMETER},
      {"flag", [](auto& info) { info.dwSigningFlags = 0x10; }, SCARD_E_INVALID_PARAMETER},
      {"no data", [](auto& info) { info.pbData = nullptr; }, SCARD_E_INVALID_PARAMETER},
      {"empty half", [](auto& info) { info.dwKeySpec = AT_SIGNATURE; }, SCARD_E_NO_KEY_CONTAINER},
      {"empty container", [](auto& info) { info.bContainerIndex = 3; }, SCARD_E_NO_KEY_CONTAINER},
      {"unknown hash", [](auto& info) { info.aiHashAlg = CALG_MD2; }, SCARD_E_UNSUPPORTED_FEATURE},
      {"no hash at all", [](auto& info) { info.aiHashAlg = 0x20000; }, SCARD_E_INVALID_PARAMETER},
      {"reserved hash", [](auto& info) { info.aiHashAlg = 0x10000000; }, SCARD_E_UNSUPPORTED_FEATURE},
  };
  for (const auto& row : cases) {
    CARD_SIGNING_INFO info = signing(digest);
    row.spoil(info);
    EXPECT_STATUS(sign(info), row.status) << row.what;
  }
  // SHA-256 would need a salt of 32 bytes.
  EXPECT_FALSE(provider().signPss(kExchange, Hash::kSha256, digest, 20).ok())
      << "the card's salt is as long as the hash";
  EXPECT_EQ(mdCard().countCommands(md::ins::kPerformOperation), 0U);
}

TEST_F(RsaRequests, WrongDecryptionRequestsAreRefused) {
  makeKey();
  // As long as the modulus of the 2048-bit key, so the 255 in the row on length is one byte short.
  Input data = Bytes(256, 1);
  // Static, so that the lambdas can change it without a capture.
  static BCRYPT_OAEP_PADDING_INFO oaep;
  const struct {
    const char* what;
    void (*spoil)(CARD_RSA_DECRYPT_INFO&);
    ResultCode status;
  } cases[] = {
      {"version", [](auto& info) { info.dwVersion = 3; }, ERROR_REVISION_MISMATCH},
      {"key spec", [](auto& info) { info.dwKeySpec = AT_SIGNATURE; }, SCARD_E_INVALID_PARAMETER},
      {"padding", [](auto& info) { info.dwPaddingType = CARD_PADDING_PSS; }, SCARD_E_INVALID_PARAMETER},
      {"length", [](auto& info) { info.cbData = 255; }, SCARD_E_INSUFFICIENT_BUFFER},
      {"hash", [](auto&) { oaep.pszAlgId = BCRYPT_MD5_ALGORITHM; }, SCARD_E_INVALID_PARAMETER},
      {"label", [](auto&) { oaep.cbLabel = 1; }, SCARD_E_INVALID_PARAMETER},
  };
  for (const auto& row : cases) {
    // Undoes what the row before has changed; otherwise the wrong hash would still be there when
    // the label is tested.
    oaep = {BCRYPT_SHA256_ALGORITHM, nullptr, 0};
    CARD_RSA_DECRYPT_INFO info{2,     kExchange.container, AT_KEYEXCHANGE, data.data(), data.size(),
                               &oaep, CARD_PADDING_OAEP};
    row.spoil(info);
    EXPECT_STATUS(provider().call(&CARD_DATA::pfnCardRSADecrypt, &info), row.status) << row.what;
  }
  EXPECT_EQ(mdCard().countCommands(md::ins::kPerformOperation), 0U);
}

// A .NET card deciphers without padding and leaves the rest to the host, which must not take less than 8 bytes of it.
TEST_F(RsaRequests, APkcs1BlockWithShortPaddingIsNoPlaintext) {
  useModel("net");
  makeKey();
  const PublicKey publicKey(provider(), kExchange);
  // 7 and 8 lie on either side of the limit. The data fills the rest of the 256 bytes: 246 bytes
  // after a filler of 7, and 245 after one of 8.
  for (const size_t fill : {0, 1, 7, 8}) {
    const Bytes data(256 - 3 - fill, 0x22);
    const Bytes block = join({Bytes{0, 2}, Bytes(fill, 0x11), Bytes{0}, data});
    const Result<Bytes> plain = provider().decrypt(kExchange.container, publicKey.encrypt(block, CARD_PADDING_NONE));
    if (fill < 8) {
      EXPECT_STATUS(plain, ERROR_INVALID_DATA) << fill;
    } else {
      EXPECT_EQ(*plain, data);
    }
  }
}

// A card may offer keys that are larger than the host can hold. Such a key gets a status where the host would hold it.
TEST_F(RsaRequests, AKeyAbove4096BitsIsRefusedOnTheHost) {
  constexpr size_t kBits = 8192;
  // A copy, so the model that other tests find under this name keeps its size.
  Model larger = *findModel("net");
  larger.maxRsaBits = kBits;
  useModel(larger);
  sandbox.set("Crypto", "DotNetOBKGType", 1);
  ASSERT_OK(login());
  CARD_KEY_SIZES sizes{CARD_KEY_SIZES_CURRENT_VERSION};
  ASSERT_OK(provider().call(&CARD_DATA::pfnCardQueryKeySizes, AT_KEYEXCHANGE, 0, &sizes));
  ASSERT_EQ(sizes.dwMaximumBitlen, kBits);

  EXPECT_STATUS(provider().generateKey(kExchange, kBits), ERROR_BAD_LENGTH) << "generated on the host";
  Bytes blob = privateBlob(RsaKey::generate(4096), AT_KEYEXCHANGE);
  // Overwrites the bit length, which follows the blob header and the magic number in the
  // RSAPUBKEY.
  std::ranges::copy(littleEndian(kBits, 4), blob.begin() + sizeof(BLOBHEADER) + sizeof(DWORD));
  // A private blob holds the modulus and the private exponent at full length and five numbers of
  // half that length, together 9/16 of the bit count in bytes. For 8192 bits that is 4608 bytes
  // after the headers, so the blob is long enough and only the size of its key is at fault.
  blob.resize(sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) + 9 * kBits / 16, 0x11);
  EXPECT_STATUS(provider().importKey(kExchange, blob), SCARD_E_INVALID_PARAMETER);
  EXPECT_OK(provider().generateKey(kExchange, 2048)) << "the library is still there";
}

TEST_F(RsaRequests, AnswersThatCannotBeRightAreFailures) {
  constexpr uint8_t kSign = 0x9E;
  constexpr uint8_t kDecipher = 0x80;
  makeKey();
  Input digest = randomBytes(32);
  // The right length is 256, so these are an empty signature and one byte too few or too many.
  for (const size_t size : {0, 255, 257}) {
    changeAnswer(kSign, {Bytes(size, 1)});
    EXPECT_STATUS(sign(signing(digest)), SCARD_F_INTERNAL_ERROR) << size;
  }
  changeAnswer(kSign, {{}, 0x6985});
  EXPECT_STATUS(sign(signing(digest)), ERROR_PASSWORD_EXPIRED);

  // At most 245 bytes fit into a padded block of 256. With 246 the removed padding could not be
  // put back, since 246 + 11 = 257.
  changeAnswer(kDecipher, {Bytes(246, 1)});
  EXPECT_STATUS(provider().decrypt(kExchange.container, Bytes(256, 1), CARD_PADDING_NONE), SCARD_F_INTERNAL_ERROR);
}

TEST_F(RsaRequests, ThePlatformsTestToolGetsItsOwnAnswers) {
  // When this returns true, nothing below runs in this process.
  if (ranAgainAs("cmck.exe")) return;
  Model upTo3072 = model();
  upTo3072.maxRsaBits = 3072;
  useModel(upTo3072);
  makeKey();
  CARD_KEY_SIZES sizes{CARD_KEY_SIZES_CURRENT_VERSION};
  ASSERT_OK(provider().call(&CARD_DATA::pfnCardQueryKeySizes, AT_SIGNATURE, 0, &sizes));
  // For a maximum of 3072 the test over all models expects a step of 0, so this value is
  // particular to the process name.
  EXPECT_EQ(sizes.dwIncrementalBitlen, 1024U);

  Input digest = randomBytes(16);
  CARD_SIGNING_INFO info = signing(digest, CALG_MD5);
  info.dwSigningFlags = CRYPT_NOHASHOID;
  EXPECT_STATUS(sign(info), SCARD_E_UNSUPPORTED_FEATURE);
}

}  // namespace
