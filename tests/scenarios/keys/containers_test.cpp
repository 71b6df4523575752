// The life of a container: who may fill it, what the policy and the card's room allow, and replacing its keys.
#include "sim/md/md_card.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace {

using namespace sim;
using namespace support;

// The first two are the halves of container 0 and the third lies in container 1, so work on the
// ECDSA key leaves the RSA pair alone.
constexpr KeySlot kExchange{0, AT_KEYEXCHANGE};
constexpr KeySlot kSignature{0, AT_SIGNATURE};
constexpr KeySlot kEcdsa{1, AT_ECDSA_P256};

class Containers : public ModelScenario {
 protected:
  void SetUp() override { ASSERT_OK(login()); }
};
FOR_EVERY_MODEL(Containers);

TEST_P(Containers, DeletingOneGivesItsRoomBack) {
  const CARD_FREE_SPACE_INFO before = *provider().freeSpace();
  EXPECT_EQ(before.dwKeyContainersAvailable, static_cast<DWORD>(model().containers));
  const size_t memory = card().freeMemory();

  ASSERT_OK(provider().generateKey(kExchange, 2048));
  // A container that holds only the other key gives an empty blob here, unlike a container that
  // does not exist, which gives SCARD_E_NO_KEY_CONTAINER further down.
  EXPECT_EQ(*provider().publicKey(kSignature), Bytes());
  ASSERT_OK(provider().generateKey(kSignature, 2048));
  // Two keys in one container use up one place, not two: with 15 free at the start, 14 remain.
  EXPECT_EQ(provider().freeSpace()->dwKeyContainersAvailable, before.dwKeyContainersAvailable - 1);

  ASSERT_OK(provider().deleteContainer(0));
  EXPECT_STATUS(provider().publicKey(kExchange), SCARD_E_NO_KEY_CONTAINER);
  // The digest has the right length for SHA-256, which leaves the missing container as the only
  // reason to refuse.
  EXPECT_STATUS(provider().sign(kSignature, Hash::kSha256, Bytes(32)), SCARD_E_NO_KEY_CONTAINER);
  EXPECT_EQ(provider().freeSpace()->dwKeyContainersAvailable, before.dwKeyContainersAvailable);
  // The comparison is exact, so a key or a record left behind by the deletion would show.
  EXPECT_EQ(card().freeMemory(), memory);
  if (model().kind == CardKind::kMd) {
    EXPECT_EQ(cardAs<md::MdCard>().keyCount(), 0U);
  }
  // Deleting a container that is already empty counts as success.
  EXPECT_OK(provider().deleteContainer(0));
}

TEST_P(Containers, AReplacedKeyLeavesTheOtherHalfAlone) {
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_OK(provider().generateKey(kSignature, 2048));
  const Bytes oldKey = *provider().publicKey(kExchange);
  const Bytes otherHalf = *provider().publicKey(kSignature);
  // Measured with both halves filled, so the replacement has to give back the old key's room for
  // the value to be the same afterwards.
  const size_t memory = card().freeMemory();

  ASSERT_OK(provider().generateKey(kExchange, 2048));
  EXPECT_NE(*provider().publicKey(kExchange), oldKey);
  EXPECT_EQ(*provider().publicKey(kSignature), otherHalf);
  EXPECT_TRUE(signsWith(provider(), kExchange));
  EXPECT_TRUE(signsWith(provider(), kSignature));
  EXPECT_EQ(card().freeMemory(), memory);
}

TEST_P(Containers, AKeyReplacedElsewhereIsNoticed) {
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_TRUE(signsWith(provider(), kExchange));

  // A second provider on the same card, with its own login. The first one is not told directly
  // that its key has been replaced.
  Provider& other = newProvider();
  ASSERT_OK(other.login(pin()));
  // Marks the containers as changed before the key is replaced, as a writer has to do for others
  // to notice.
  ASSERT_OK(other.bump(Provider::Freshness::kContainers));
  ASSERT_OK(other.generateKey(kExchange, 2048));
  const Bytes second = *other.publicKey(kExchange);
  // The new key is expected only once the caches have aged, so the wait has to stand between the
  // replacement and the read.
  waitForCachesToAge();
  EXPECT_EQ(*provider().publicKey(kExchange), second);

  // The same again from another process, which shares no memory with this one. The lambda
  // therefore captures nothing: the PIN goes in as input and the new public key comes back as
  // output.
  const Bytes third = inSecondProcess(
      [](Guest& guest) {
        ASSERT_OK(guest.provider.login(guest.input));
        ASSERT_OK(guest.provider.bump(Provider::Freshness::kContainers));
        ASSERT_OK(guest.provider.generateKey(kExchange, 2048));
        guest.output = *guest.provider.publicKey(kExchange);
      },
      {.input = bytesOf(pin())});
  waitForCachesToAge();
  // Makes sure that the key really changed a second time; otherwise the next check would pass on a
  // stale copy.
  EXPECT_NE(third, second);
  EXPECT_EQ(*provider().publicKey(kExchange), third);
}

TEST_P(Containers, APublicKeyIsReadFromTheCardOnce) {
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_OK(provider().publicKey(kExchange));
  // The first read may go to the card, so the log is emptied after it and the second read must add
  // nothing.
  reader().clearLog();
  ASSERT_OK(provider().publicKey(kExchange));
  // Every command that was sent counts as a failure and is printed; an empty log passes.
  for (const Reader::Exchange& sent : reader().commands()) ADD_FAILURE() << testing::PrintToString(sent.command);
}

// Each of these fails on a check that the host makes.
TEST_P(Containers, ARefusedKeyLeavesTheOldOne) {
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  const Bytes oldKey = *provider().publicKey(kExchange);
  const Bytes blob = privateBlob(RsaKey::generate(2048), AT_KEYEXCHANGE);
  // Gives a copy with one byte altered, so each refusal has a single cause and the blob stays
  // valid for the next case.
  const auto changed = [&](size_t offset, uint8_t value) {
    Bytes copy = blob;
    copy[offset] = value;
    return copy;
  };

  // A role can be handed over with a new key only through the calls of version seven, so these
  // refusals are tried only there.
  if (provider().data().dwVersion == CARD_DATA_VERSION_SEVEN) {
    EXPECT_STATUS(provider().generateKey(kExchange, 2048, ROLE_ADMIN), SCARD_E_INVALID_PARAMETER);
    EXPECT_STATUS(provider().importKey(kExchange, blob, ROLE_ADMIN), SCARD_E_INVALID_PARAMETER);
    EXPECT_STATUS(provider().generateKey(kExchange, 2048, 8), SCARD_E_INVALID_PARAMETER);
    EXPECT_STATUS(provider().generateKey({0, AT_ECDHE_P256}, 256, 8), SCARD_E_INVALID_PARAMETER);
  }
  // The curve is named by the key's kind, so a size of 384 contradicts P-256.
  EXPECT_STATUS(provider().generateKey({0, AT_ECDHE_P256}, 384), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().generateKey(kExchange, 1024), SCARD_E_UNSUPPORTED_FEATURE);
  EXPECT_STATUS(provider().generateKey(kExchange, 2304), SCARD_E_UNSUPPORTED_FEATURE);
  EXPECT_STATUS(provider().importKey(kExchange, {}), SCARD_E_INVALID_PARAMETER);
  // The offsets follow the CryptoAPI private key blob: byte 0 is the blob's type, byte 5 belongs
  // to the algorithm's identifier, and byte 16 is the lowest byte of the public exponent.
  EXPECT_STATUS(provider().importKey(kExchange, changed(0, PUBLICKEYBLOB)), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().importKey(kExchange, changed(5, 0x22)), SCARD_E_UNSUPPORTED_FEATURE) << "algorithm";
  EXPECT_STATUS(provider().importKey(kExchange, changed(16, 3)), SCARD_F_INTERNAL_ERROR) << "public exponent";

  Bytes p521 = privateBlob(EcKey::generate(521), AT_ECDHE_P521);
  // The private number fills the last 66 bytes of the blob. Since 521 is 65 * 8 + 1, its first
  // byte can only be 0 or 1, and a 2 puts the number out of range.
  p521[p521.size() - coordinateSize(521)] = 2;
  EXPECT_STATUS(provider().importKey({0, AT_ECDHE_P521}, p521), SCARD_E_INVALID_PARAMETER);

  // Checked once after all the refusals, so any of them that had touched the key would show here.
  EXPECT_EQ(*provider().publicKey(kExchange), oldKey);
  EXPECT_TRUE(signsWith(provider(), kExchange));
}

TEST_P(Containers, AFullCardSaysSoAndKeepsItsKeys) {
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  // Writes files of 16384 bytes until one fails, then of 8192 and so on, and stops when not even
  // 128 bytes fit. The count rises after a failure too, so no name is used twice and no earlier
  // file is overwritten.
  for (size_t size = 16384, count = 0; size >= 128; ++count) {
    if (!provider().putFile("mscp/fill" + std::to_string(count), Bytes(size)).ok()) size /= 2;
  }
  const size_t memory = card().freeMemory();

  // The keys of a static profile have had their memory from the start.
  const ResultCode status = provider().generateKey({1, AT_KEYEXCHANGE}, 2048);
  EXPECT_STATUS(status, model().isStaticProfile() ? ERROR_SUCCESS : SCARD_E_NO_MEMORY);
  // The public key has to be there exactly when the generation succeeded, so a half-made container
  // shows up.
  EXPECT_EQ(provider().publicKey({1, AT_KEYEXCHANGE}).ok(), status.ok());
  // Holds for both outcomes: a failed generation gives back what it took, and a static profile
  // takes nothing new.
  EXPECT_EQ(card().freeMemory(), memory);
  EXPECT_TRUE(signsWith(provider(), kExchange));
}

TEST_P(Containers, TheLastIndexIsTheCardsLimit) {
  // Indexes start at 0, so with 15 containers the last one is 14 and 15 is refused.
  const auto last = static_cast<BYTE>(model().containers - 1);
  ASSERT_OK(provider().generateKey({last, AT_SIGNATURE}, 2048));
  EXPECT_TRUE(signsWith(provider(), {last, AT_SIGNATURE}));
  EXPECT_STATUS(provider().generateKey({static_cast<BYTE>(last + 1), AT_SIGNATURE}, 2048), SCARD_E_INVALID_PARAMETER);
}

class MdContainers : public Scenario {
 protected:
  md::MdCard& mdCard() { return cardAs<md::MdCard>(); }

  // Answers every command with that instruction so, after it has taken effect.
  void answer(uint8_t instruction, StatusWord status) {
    // The lambda copies both arguments because the card keeps it after this function has returned.
    // It stays in force until a test passes an empty one.
    mdCard().rewriteAnswers([=](const Command& command, Answer& answer) {
      // Replaces data and status together; the answers to other instructions pass unchanged.
      if (command.ins == instruction) answer = {{}, status};
    });
  }
};

TEST_F(MdContainers, ThePolicySetsTheSmallestKeys) {
  // The bound itself is still allowed: under RSA<3072 a key of 2048 bits is refused and one of
  // 3072 is made, and under ECC<384 the same goes for 256 and 384.
  sandbox.set("Crypto", "Disable-Crypto", "RSA<3072, ECC<384");
  ASSERT_OK(login());
  EXPECT_STATUS(provider().generateKey(kExchange, 2048), SCARD_E_UNSUPPORTED_FEATURE);
  EXPECT_STATUS(provider().importKey(kExchange, privateBlob(RsaKey::generate(2048), AT_KEYEXCHANGE)),
                SCARD_E_UNSUPPORTED_FEATURE);
  EXPECT_STATUS(provider().generateKey(kEcdsa, 256), SCARD_E_UNSUPPORTED_FEATURE);
  EXPECT_STATUS(provider().importKey(kEcdsa, privateBlob(EcKey::generate(256), AT_ECDSA_P256)),
                SCARD_E_UNSUPPORTED_FEATURE);
  EXPECT_OK(provider().generateKey(kExchange, 3072));
  EXPECT_OK(provider().generateKey({1, AT_ECDSA_P384}, 384));

  CARD_KEY_SIZES sizes{CARD_KEY_SIZES_CURRENT_VERSION};
  ASSERT_OK(provider().call(&CARD_DATA::pfnCardQueryKeySizes, AT_SIGNATURE, 0, &sizes));
  // The policy raises the reported default together with the minimum, so a caller that takes the
  // default gets a size that is allowed.
  EXPECT_EQ(std::tuple(sizes.dwMinimumBitlen, sizes.dwDefaultBitlen), std::tuple(3072U, 3072U));
}

TEST_F(MdContainers, APolicyThatRulesOutEverySizeLeavesNoneToReport) {
  useModel("older");
  sandbox.set("Crypto", "Disable-Crypto", "RSA<3072");
  // When no size is left, the query fails instead of reporting an empty range.
  EXPECT_STATUS(provider().getProperty(CP_CARD_KEYSIZES, AT_SIGNATURE), SCARD_E_UNSUPPORTED_FEATURE);
}

TEST_F(MdContainers, AKeyOfAnotherKindTakesTheOldOnesPlace) {
  // Lifts the limits on key sizes, since the first round asks for an RSA key of only 1024 bits.
  sandbox.set("Crypto", "Disable-Crypto", "NONE");
  ASSERT_OK(login());
  // All three kinds belong in the signature half of container 0: RSA first, then P-384, then RSA
  // again, so each round replaces a key of a different kind.
  for (const auto& [spec, bits] :
       {std::pair<DWORD, DWORD>{AT_SIGNATURE, 1024}, {AT_ECDSA_P384, 384}, {AT_SIGNATURE, 2048}}) {
    ASSERT_OK(provider().generateKey({0, spec}, bits));
    EXPECT_EQ(PublicKey(provider(), {0, spec}).bits(), bits);
    EXPECT_TRUE(signsWith(provider(), {0, spec}));
    // A count of 2 would mean that the replaced key had stayed on the card.
    EXPECT_EQ(mdCard().keyCount(), 1U);
  }
}

TEST_F(MdContainers, AFailedGenerationLeavesNothingOnTheCard) {
  ASSERT_OK(login());
  const size_t memory = card().freeMemory();
  // The card has made the key by the time the host hears of the failure, so the memory comes back
  // only if the host clears up after it.
  answer(md::ins::kGenerateKeyPair, sw::kOutOfMemory);
  EXPECT_STATUS(provider().generateKey(kExchange, 2048), SCARD_E_NO_MEMORY);
  EXPECT_STATUS(provider().publicKey(kExchange), SCARD_E_NO_KEY_CONTAINER);
  EXPECT_EQ(card().freeMemory(), memory);
}

TEST_F(MdContainers, AReadOnlyCardGetsNoKey) {
  mdCard().setReadOnly(true);
  ASSERT_OK(login());
  // Which error is given is left open; what counts is that no key reaches the card.
  EXPECT_FALSE(provider().generateKey(kExchange, 2048).ok());
  EXPECT_FALSE(provider().importKey(kEcdsa, privateBlob(EcKey::generate(256), AT_ECDSA_P256)).ok());
  EXPECT_EQ(mdCard().keyCount(), 0U);
}

TEST_F(MdContainers, AContainerWhoseKeyIsGoneCanStillBeDeleted) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  // The key does go, but the host is told otherwise and the deletion stops half way: the
  // container's entry is left without its key.
  answer(md::ins::kDeleteKey, 0x6581);
  ASSERT_FALSE(provider().deleteContainer(0).ok());
  // From here on the card's true answers count again, as the next calls have to cope with what was
  // left.
  mdCard().rewriteAnswers({});

  EXPECT_STATUS(provider().publicKey(kExchange), SCARD_E_NO_KEY_CONTAINER);
  ASSERT_OK(provider().deleteContainer(0));
  // All 15 places are free again, so the repeated deletion has cleared the leftover entry too.
  EXPECT_EQ(provider().freeSpace()->dwKeyContainersAvailable, 15U);
}

TEST_F(MdContainers, AKeyThatCannotBeReadIsNotReportedMissing) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  // An error on reading must stay distinct from SCARD_E_NO_KEY_CONTAINER, because the key is still
  // there and signs once the card answers normally.
  answer(md::ins::kGetDataOdd, 0x6581);
  EXPECT_STATUS(provider().publicKey(kExchange), SCARD_F_INTERNAL_ERROR);
  mdCard().rewriteAnswers({});
  EXPECT_TRUE(signsWith(provider(), kExchange));
}

TEST_F(MdContainers, ASignatureReadsNoOtherContainersKey) {
  ASSERT_OK(login());
  // A size of 0 leaves it to the key's kind, which already names the curve.
  for (BYTE container = 0; container < 4; ++container) ASSERT_OK(provider().generateKey({container, AT_ECDSA_P256}, 0));
  // Cleared after the generations, so that only the reads made for the signature are counted.
  mdCard().clearLog();
  ASSERT_TRUE(signsWith(provider(), kEcdsa));
  const auto readsPublicKey = [](const md::LogEntry& entry) {
    return !std::ranges::search(entry.command.data, fromHex("7F49 02 86 00")).empty();
  };
  // The one read is for the key of container 1; reading the other three containers as well would
  // give 4.
  EXPECT_EQ(std::ranges::count_if(mdCard().log(), readsPublicKey), 1);
}

TEST_F(MdContainers, AStaticPoolRunsOutAndIsRefilledByDeletion) {
  useModel("cc");
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kExchange, 3072));  // the pool's only one
  ASSERT_OK(provider().generateKey({1, AT_KEYEXCHANGE}, 2048));
  // Container 1 holds a key of 2048 bits and the only place for 3072 is taken by container 0. The
  // failure must leave the smaller key usable, as the next check shows.
  EXPECT_STATUS(provider().generateKey({1, AT_KEYEXCHANGE}, 3072), SCARD_F_INTERNAL_ERROR);
  EXPECT_TRUE(signsWith(provider(), {1, AT_KEYEXCHANGE}));

  EXPECT_OK(provider().generateKey(kExchange, 3072)) << "the key that it replaces counts as free";
  // Gives the large place back to the pool, so the request that failed before now succeeds.
  ASSERT_OK(provider().deleteContainer(0));
  ASSERT_OK(provider().generateKey({1, AT_KEYEXCHANGE}, 3072));
  EXPECT_TRUE(signsWith(provider(), {1, AT_KEYEXCHANGE}));
}

}  // namespace
