// The slots of the engines' tables that no entry of the minidriver reaches.
#include "ostrel/files/file_cache.h"
#include "ostrel/objects/handles.h"
#include "pkcs11/policy/pin_quality.h"
#include "pkcs11/token/cardmd_engine.h"
#include "sim/md/md_card.h"
#include "tests/ostrel/bound_token.h"

namespace vornik {
namespace {

class Slots : public BoundModel {
 protected:
  bool isMd() const { return model().kind == sim::CardKind::kMd; }
};
FOR_MODELS(Slots, model.name == "plus" || model.name == "net");

TEST_P(Slots, DescribeTheCard) {
  PathString name;
  FixedString<32> manufacturer;
  int32_t memory = 0;
  ASSERT_EQ(engine().getModel(token(), name), kOk);
  ASSERT_EQ(engine().getManufacturer(token(), manufacturer), kOk);
  ASSERT_EQ(engine().getTotalMemory(token(), memory), kOk);
  EXPECT_EQ(name.view(), isMd() ? "Ostrel MD" : "Ostrel .NET");
  EXPECT_EQ(manufacturer.view(), "Quenvar");
  EXPECT_EQ(memory, isMd() ? static_cast<int32_t>(model().memory) : 68868);
  EXPECT_EQ(*read(kTokenInfoHandle, VKCKA_CARD_ID), card().cardId());

  // These are a token's, and a card in a plain reader has neither.
  for (const auto getVersion : {engine().getHwVersion, engine().getFwVersion}) {
    uint16_t version = 0xFFFF;
    EXPECT_EQ(getVersion(token(), version), kOk);
    EXPECT_EQ(version, 0);
  }
}

TEST_P(Slots, GiveRandomBytesWhichOnlyAnMdCardMakesItself) {
  sim::Bytes random(21);
  token();
  reader().clearLog();
  ASSERT_EQ(engine().getRandom(token(), random), kOk);
  EXPECT_NE(sim::Bytes(random.end() - 5, random.end()), sim::Bytes(5));
  constexpr uint8_t kGetChallenge = 0x84;
  EXPECT_EQ(reader().count(kGetChallenge), isMd() ? 3U : 0U);
}

TEST_P(Slots, WriteAsMuchOfAMarkerAsTheCardKeeps) {
  constexpr uint16_t kMarkerFile = 0x0202;
  const auto stored = [&] {
    return isMd() ? cardAs<sim::md::MdCard>().file(kMarkerFile) : card().namedFile("", "cardcf");
  };
  ASSERT_OK(login());
  const size_t size = stored()->size();
  ASSERT_GE(size, 6U);
  const CardMarker marker{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(engine().setMarker(token(), marker), kOk);
  EXPECT_EQ(stored(), sim::bytesOf(atMost(ByteView(marker), size)));
  // The marker is read from the card each time.
  EXPECT_FALSE(cacheHas(token().publicCache, CacheKey(kCacheFileData, kCardCfName.data())));
}

TEST_P(Slots, LetTheAdministratorDemandANewPin) {
  const auto mustChange = [&] {
    bool value = false;
    EXPECT_EQ(engine().getTokenFlag(token(), CKF_USER_PIN_TO_BE_CHANGED, value), kOk);
    return value;
  };
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_EQ(engine().setMustChangePassword(token(), 99), CKR_USER_TYPE_INVALID);
  EXPECT_FALSE(mustChange());
  ASSERT_EQ(engine().setMustChangePassword(token(), CKU_USER), kOk);
  EXPECT_TRUE(mustChange());
}

TEST_P(Slots, AskForAnUpdateOnceAnotherAppletWasSelected) {
  bool need = true;
  ASSERT_EQ(token().cardmdEngine->needUpdateTransaction(token(), need), kOk);
  EXPECT_FALSE(need);
  if (!isMd()) return;
  cardAs<sim::md::MdCard>().selectAnotherApplet();
  ASSERT_EQ(token().cardmdEngine->needUpdateTransaction(token(), need), kOk);
  EXPECT_TRUE(need);
}

using MdSlots = BoundToken;

TEST_F(MdSlots, ActivateNoApplet) {
  EXPECT_EQ(engine().activateApplet(token(), asBytes(pin()), false), CKR_FUNCTION_NOT_SUPPORTED);
}

TEST_F(MdSlots, DecideWhetherAPinIsInTheHistory) {
  EXPECT_EQ(checkPinQuality(token(), asBytes(pin()), VKCKF_PIN_HISTORY), 0U);

  const OSR_ENGINE* const own = token().engine;
  OSR_ENGINE remembering = *own;
  remembering.checkPinHistory = [](TOKEN_CONTEXT&, ByteView, uint32_t) -> Status { return CKR_PIN_INVALID; };
  token().engine = &remembering;
  EXPECT_EQ(checkPinQuality(token(), asBytes(pin()), VKCKF_PIN_HISTORY), VKCKF_PIN_HISTORY);
  token().engine = own;
}

}  // namespace
}  // namespace vornik
