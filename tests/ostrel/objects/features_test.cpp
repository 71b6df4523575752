/*
 * Reads and writes the objects that describe a card: token information, PIN policies, PIN
 * configurations and the default container. Values are changed through one route, such as the
 * token, the provider or the simulated card, and checked through another, so that stale caches and
 * partial writes show up. The first two groups run on several models and branch where these
 * differ; the Feature tests use a single token and look at stored bytes and logged commands as
 * well. Writes to policies and PIN configurations need the administrator's login, the default
 * container the user's.
 */
#include <algorithm>

#include "ostrel/objects/handles.h"
#include "ostrel/roles/pin_info.h"
#include "pkcs11/token/token_info_record.h"
#include "property/property.h"
#include "sim/common/tlv.h"
#include "sim/md/md_card.h"
#include "tests/ostrel/bound_token.h"
#include "tests/support/certificates.h"

namespace vornik {
namespace {

using sim::Bytes;
using sim::md::MdCard;
using testing::ElementsAre;

// The handle of the user's policy. Adding a role number selects another PIN, so + 2 is the policy
// of role 2; the configuration handles below work the same way.
constexpr EngineHandle kUserPolicy = 0x8B000000;
constexpr EngineHandle kUserConfig = 0x8A000000;

Attributes feature(uint32_t type) { return {{CKA_CLASS, CKO_HW_FEATURE}, {CKA_HW_FEATURE_TYPE, type}}; }

class Features : public BoundModel {
 protected:
  // Asks the engine directly, one flag at a time.
  bool flag(uint32_t which) {
    bool value = false;
    EXPECT_EQ(withToken([&](PkcsToken& token) { return token.engine->getTokenFlag(token, which, value); }), kOk);
    return value;
  }
};
FOR_EVERY_MODEL(Features);

TEST_P(Features, DescribeTheCard) {
  const bool isMd = model().kind == sim::CardKind::kMd;
  ASSERT_THAT(find(feature(VKCKH_TOKEN_INFO)), ElementsAre(kTokenInfoHandle));
  // A virtual model shows fewer PIN objects than a physical one.
  EXPECT_EQ(find(feature(VKCKH_PIN_CONFIG)).size(), model().isVirtual ? 2U : 7U);

  EXPECT_EQ(*read(kTokenInfoHandle, VKCKA_CARD_VERSION),
            (Bytes{uint8_t(model().version.major), uint8_t(model().version.minor)}));
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_CARD_TYPE), isMd ? kTokenKindMd : kTokenKindNet);
  if (!isMd) {
    EXPECT_EQ(text(kTokenInfoHandle, VKCKA_PRODUCT_NAME),
              model().version.major == 6 ? "Ostrel .NET v2+" : "Ostrel .NET v3");
  }
  // The level is compared along with the mark, because a card may be certified at a level other
  // than 3.
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_FIPS) != 0 && number(kTokenInfoHandle, VKCKA_FIPS_LEVEL) == 3,
            model().fipsLevel == 3);
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_CC) != 0, model().isStaticProfile());
  // Cards without preloaded keys answer that the number is unavailable, not that it is zero.
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_RESERVED_RSA_KEYS_1024),
            model().isStaticProfile() ? 2 : CK_UNAVAILABLE_INFORMATION);
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_FREE_MEMORY), card().freeMemory());
  EXPECT_TRUE(number(kTokenInfoHandle, VKCKA_HAS_SO));
  // The default label is padded to the full 32 characters of the PKCS #11 field.
  EXPECT_THAT(text(kTokenInfoHandle, CKA_LABEL), testing::AllOf(testing::StartsWith("Card #"), testing::SizeIs(32)));
  EXPECT_STATUS(read(kTokenInfoHandle, CKA_MODULUS), CKR_ATTRIBUTE_TYPE_INVALID);

  EXPECT_EQ(flag(CKF_RNG), isMd);
  EXPECT_TRUE(flag(CKF_USER_PIN_INITIALIZED));
  EXPECT_FALSE(flag(CKF_WRITE_PROTECTED) || flag(CKF_USER_PIN_TO_BE_CHANGED) || flag(CKF_SO_PIN_LOCKED));
  EXPECT_FALSE(flag(CKF_SO_PIN_COUNT_LOW));
  TOKEN_INFO_RECORD info;
  ASSERT_EQ(withToken([&](PkcsToken& token) { return token.engine->getTokenInfo(token, info); }), kOk);
  EXPECT_EQ(info.commonCriteria == kTokenCertified, model().isStaticProfile());
}

TEST_P(Features, FollowTheUsersTries) {
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_RETRY_USER_MAX), 5U);
  // The condition lowers the counter before the body runs, so left goes from 4 to 0 and always
  // equals the tries remaining after the wrong PIN. The low flag stays set from 2 down to 0, while
  // the final-try flag holds at exactly 1. Each round reads again, so a cached counter would fail.
  for (uint32_t left = 5; left-- > 0;) {
    provider().login("wrong");
    EXPECT_EQ(number(kTokenInfoHandle, VKCKA_RETRY_USER), left);
    EXPECT_EQ(number(kUserConfig, VKCKA_PIN_RETRY), left);
    EXPECT_EQ(flag(CKF_USER_PIN_COUNT_LOW), left < 3);
    EXPECT_EQ(flag(CKF_USER_PIN_FINAL_TRY), left == 1);
    EXPECT_EQ(flag(CKF_USER_PIN_LOCKED), left == 0);
  }
}

// The first certificate makes its container the default; one for logon then takes precedence. An
// explicit choice overrides both.
TEST_P(Features, NameTheDefaultContainer) {
  EXPECT_EQ(text(kCapiHandle, VKCKA_CAPI_DEFAULT_KC), "");
  ASSERT_OK(login());
  support::enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "mail");
  EXPECT_EQ(text(kCapiHandle, VKCKA_CAPI_DEFAULT_KC), "mail");
  // Its certificate is stored compressed.
  support::enrol(provider(), {1, AT_KEYEXCHANGE}, 2048, "logon", support::kForLogon);
  EXPECT_EQ(text(kCapiHandle, VKCKA_CNG_DEFAULT_KC), "logon");

  EXPECT_OK(write(kCapiHandle, {{VKCKA_CAPI_DEFAULT_KC, sim::bytesOf("mail")}}));
  // An unknown name is accepted but changes nothing, as the next read shows.
  EXPECT_OK(write(kCapiHandle, {{VKCKA_CAPI_DEFAULT_KC, sim::bytesOf("unknown")}}));
  EXPECT_EQ(text(kCapiHandle, VKCKA_CAPI_DEFAULT_KC), "mail");
  const Bytes map = card().namedFile("mscp", "cmapfile").value();
  // A container map record is 86 bytes long with its flags at offset 80. Bit 0 marks a valid
  // container and bit 1 the default one, so the first record holds 3 and the second must have lost
  // its default bit.
  EXPECT_EQ(map.at(80), 3);
  EXPECT_EQ(map.at(86 + 80), 1);

  ASSERT_OK(provider().logout());
  // Silent mode rules out a PIN prompt, so that the write after logout has to fail.
  ASSERT_EQ(vkPropSetThreadInt(kPropSilent, 1), kOk);
  EXPECT_FALSE(write(kCapiHandle, {{VKCKA_CAPI_DEFAULT_KC, sim::bytesOf("logon")}}).ok());
}

class Policies : public BoundModel {};
FOR_MODELS(Policies, !model.isStaticProfile() && model.name != "net6");

// Each refused attribute travels with a valid minimum length of 6. That the minimum is still 4
// afterwards shows that one bad attribute discards the whole template, even the part listed before
// it.
TEST_P(Policies, AreWrittenWholeOrNotAtAll) {
  ASSERT_OK(provider().changePin(pin(), "246813"));
  ASSERT_EQ(vkPropSetThreadInt(kPropSilent, 1), kOk);
  EXPECT_FALSE(write(kUserPolicy, {{VKCKA_PIN_MIN_LEN, 6U}}).ok());
  ASSERT_OK(login(ROLE_ADMIN));
  const Attribute refused[] = {{VKCKA_PIN_MAX_LEN, 3U},     {VKCKA_PIN_MAX_LEN, 256U}, {VKCKA_PIN_HISTORY_SIZE, 11U},
                               {VKCKA_PIN_ROLE_ID, CKU_SO}, {CKA_PRIVATE, 1U},         {CKA_KEY_TYPE, 0U}};
  for (const Attribute& attribute : refused) {
    EXPECT_STATUS(write(kUserPolicy, {{VKCKA_PIN_MIN_LEN, 6U}, attribute}), CKR_ATTRIBUTE_VALUE_INVALID);
  }
  EXPECT_EQ(number(kUserPolicy, VKCKA_PIN_MIN_LEN), 4U);
  // On models with a global PIN a maximum length of 20 is out of range.
  if (model().globalPin) {
    EXPECT_STATUS(write(kUserPolicy, {{VKCKA_PIN_MAX_LEN, 20U}}), CKR_ATTRIBUTE_VALUE_INVALID);
  }

  const Attributes changes = {{VKCKA_PIN_MIN_LEN, 6U},
                              {VKCKA_PIN_MAX_ADJACENT, 1U},
                              {VKCKA_PIN_NUMBERS, kPinCharsRequired},
                              {VKCKA_PIN_SPECIAL, kPinCharsForbidden}};
  ASSERT_OK(write(kUserPolicy, changes));
  for (const auto& [type, value] : changes) EXPECT_EQ(number(kUserPolicy, type), std::get<uint32_t>(value)) << type;
  // The new policy is enforced by the card: four digits fall short of the minimum of 6, and six
  // digits without equal neighbours pass.
  EXPECT_FALSE(provider().changePin("246813", "1357").ok());
  EXPECT_OK(provider().changePin("246813", "135790"));
}

TEST_P(Policies, GiveWindowsTheWrittenPurposeAndFlagsOfAPin) {
  if (model().kind == sim::CardKind::kMd) {
    EXPECT_EQ(number(kUserConfig, VKCKA_PIN_INITIALIZED), 1U);
  }
  EXPECT_EQ(number(kUserConfig, VKCKA_PIN_RETRY_MAX_LIMIT), 5U);
  EXPECT_FALSE(text(kUserConfig, VKCKA_PIN_DESCRIPTION).empty());

  // What is written as token attributes must come back through the PIN information that Windows
  // asks for, with the purpose translated into its own constant.
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_STATUS(write(kUserConfig, {{VKCKA_PIN_PURPOSE, 7U}}), CKR_ATTRIBUTE_VALUE_INVALID);
  ASSERT_OK(write(kUserConfig, {{VKCKA_PIN_PURPOSE, kPinPurposeNonRepudiation}, {VKCKA_PIN_FLAGS, kPinFlagHostOnly}}));
  EXPECT_EQ(number(kUserConfig, VKCKA_PIN_PURPOSE), kPinPurposeNonRepudiation);
  const sim::Result<PIN_INFO> info = provider().pinInfo(ROLE_USER);
  ASSERT_OK(info);
  EXPECT_EQ(info->PinPurpose, NonRepudiationPin);
  EXPECT_EQ(info->dwFlags, kPinFlagHostOnly);
}

using Feature = BoundToken;

// The second write pairs a valid age with a minimum length that is refused, so the age stays at
// 90. The warning period is stored in a row of bytes from offset 43, one per role, hence 43 + 2;
// the user's own period stays 0.
TEST_F(Feature, KeepsPinPeriods) {
  ASSERT_OK(login(ROLE_ADMIN));
  ASSERT_OK(write(kUserPolicy + 2, {{VKCKA_PIN_MAX_AGE, 90U}, {VKCKA_PIN_WARN_PERIOD, 7U}}));
  EXPECT_FALSE(write(kUserPolicy + 2, {{VKCKA_PIN_MAX_AGE, 30U}, {VKCKA_PIN_MIN_LEN, 3U}}).ok());
  EXPECT_EQ(number(kUserPolicy + 2, VKCKA_PIN_MAX_AGE), 90U);
  EXPECT_EQ(cardAs<MdCard>().file(0x0012)->at(43 + 2), 7);
  EXPECT_EQ(number(kUserPolicy, VKCKA_PIN_WARN_PERIOD), 0U);
}

TEST_F(Feature, WritesAPinConfiguration) {
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_EQ(*read(kUserConfig, VKCKA_PIN_OWNERS), sim::fromHex("01000000 00000000"));
  EXPECT_STATUS(write(kUserConfig, {{VKCKA_PIN_TYPE, 4U}}), CKR_ATTRIBUTE_VALUE_INVALID);
  // A foreign attribute is refused here by its type, whereas a policy refuses the same attribute
  // by its value.
  EXPECT_STATUS(write(kUserConfig, {{CKA_KEY_TYPE, 0U}}), CKR_ATTRIBUTE_TYPE_INVALID);
  ASSERT_OK(write(kUserConfig, {{VKCKA_PIN_CACHE, 1U}, {VKCKA_PIN_CACHE_INFO, 60U}, {VKCKA_PIN_RETRY, 9U}}));
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinCachePolicy.dwPinCachePolicyInfo, 60U);

  // The setting hides the stored 60 without replacing it. While it is set, the user's cache mode
  // cannot be written but that of role 2 can, and once it is removed the 60 shows again.
  sandbox.set("General", "PinCacheTimeout", 5);
  EXPECT_EQ(number(kUserConfig, VKCKA_PIN_CACHE_INFO), 5U);
  EXPECT_STATUS(write(kUserConfig, {{VKCKA_PIN_CACHE, 2U}}), CKR_ATTRIBUTE_VALUE_INVALID);
  ASSERT_OK(write(kUserConfig + 2, {{VKCKA_PIN_CACHE, 2U}}));
  sandbox.unset("General", "PinCacheTimeout");
  EXPECT_EQ(number(kUserConfig, VKCKA_PIN_CACHE_INFO), 60U);
}

TEST_F(Feature, ShowsLinkedPins) {
  useModel("cc");
  cardAs<MdCard>().linkPins();
  // The link names the other PIN by its role number with the vendor bit set. It goes one way: role
  // 2 itself reports no link.
  EXPECT_EQ(number(kUserConfig, VKCKA_PIN_LINK), CKU_VENDOR_DEFINED | 2);
  EXPECT_EQ(number(kUserConfig + 2, VKCKA_PIN_LINK), CK_UNAVAILABLE_INFORMATION);
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_OSR_CC_LINK), 1U);
}

// The certification fixes the limits, whatever a card that was personalised elsewhere holds.
TEST_F(Feature, GivesTheCertifiedTryLimitsOfACommonCriteriaCard) {
  useModel("cc");
  for (const sim::Role role : {sim::kUser, sim::kSigner, sim::kPukHolder}) {
    // The card is given limits of 7, which must not appear in any of the answers below.
    cardAs<MdCard>().setPinPolicy(role, {.maxTries = 7});
  }
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_RETRY_USER_MAX), 5U);
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_RETRY_IMPORT_PIN_MAX), 3U);
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_RETRY_PUK_MAX), 3U);
  EXPECT_EQ(number(kUserConfig, VKCKA_PIN_RETRY_MAX), 5U);
  EXPECT_EQ(number(kUserConfig + 2, VKCKA_PIN_RETRY_MAX), 3U);
  EXPECT_EQ(number(kUserConfig + 3, VKCKA_PIN_RETRY_MAX), 3U);
}

// A card that keeps no limit for the administrator's key answers its counters without one.
TEST_F(Feature, KeepsAnAdministratorLimitThatTheCardDoesNotTellAsUnknown) {
  useModel("cc");
  MdCard& card = cardAs<MdCard>();
  constexpr sim::Tag kTriesLeftTag = 0xDF3E;
  const auto isCounterQuery = [](const sim::Command& command) {
    return command.ins == sim::md::ins::kGetData && command.p1 == 0xDF && command.p2 == 0xA5;
  };
  // Every answer to the counter query is cut down to the tries left, so the limit is missing
  // although the command succeeds.
  card.rewriteAnswers([&](const sim::Command& command, sim::Answer& answer) {
    if (isCounterQuery(command)) answer.data = sim::tlvByte(kTriesLeftTag, 5);
  });
  constexpr auto kUnknown = static_cast<uint32_t>(-1);
  EXPECT_EQ(number(kTokenInfoHandle, VKCKA_RETRY_SO_MAX), kUnknown);
  EXPECT_EQ(number(kUserConfig + 1, VKCKA_PIN_RETRY_MAX), kUnknown);
  // Two different objects were read, but the card was asked once: an unknown limit is remembered
  // like a known one and not queried again.
  EXPECT_EQ(std::ranges::count_if(card.log(), [&](const auto& entry) { return isCounterQuery(entry.command); }), 1);
}

TEST_F(Feature, TakesTheLabelFromItsFile) {
  ASSERT_OK(login());
  ASSERT_OK(provider().createDirectory("p11"));
  const std::string label = "Ann's card                      ";
  // The file starts with two bytes that do not belong to the label and have to be skipped.
  ASSERT_OK(provider().putFile("p11/tinfo", "--" + label));
  EXPECT_EQ(text(kTokenInfoHandle, CKA_LABEL), label);
}

TEST_F(Feature, DrawsRandomBytesEightAtATime) {
  // The provider is called before the log is cleared, so that commands it causes are not counted.
  provider();
  cardAs<MdCard>().clearLog();
  ByteArray<20> random{};
  ASSERT_EQ(withToken([&](PkcsToken& token) { return token.engine->getRandom(token, random); }), kOk);
  // Twenty bytes take three commands, 8 + 8 + 4. The check of the last four proves that the
  // shorter remainder is copied too.
  EXPECT_EQ(cardAs<MdCard>().countCommands(0x84), 3U);
  EXPECT_FALSE(allBytesAre(ByteView(random).last(4), 0));
}

TEST_F(Feature, RefusesHandlesThatNameNothingWritable) {
  // CKA_TOKEN is answered without looking at the handle, so even a meaningless one gives 1; other
  // attributes need a handle that exists.
  EXPECT_EQ(number(0x12345678, CKA_TOKEN), 1U);
  EXPECT_STATUS(read(0x12345678, CKA_CLASS), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_STATUS(read(kUserPolicy + 7, CKA_CLASS), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_STATUS(read(0x88000000, CKA_CLASS), kErrNotSupported);
  // The template is empty, so the refusal depends on the handle alone.
  EXPECT_STATUS(write(kUnlockHandle, {}), CKR_ATTRIBUTE_READ_ONLY);
  EXPECT_STATUS(write(0x81010000, {}), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_STATUS(destroy(kTokenInfoHandle), CKR_KEY_HANDLE_INVALID);
}

}  // namespace
}  // namespace vornik
