/*
 * Checks how a text of crypto rules turns into disabled key types and minimum key sizes, first in
 * the parser alone and then through a token. The parser tests hand the text to cryptoRulesParse
 * and question the result by key type. The token tests store the text as a setting, call
 * cryptoPolicyInit to put it into force and then ask for key sizes, where the policy meets what
 * the fake card reports.
 */
#include "pkcs11/policy/crypto_policy.h"

#include "pkcs11/policy/crypto_rules.h"
#include "tests/pkcs11/token_fixture.h"

namespace vornik {
namespace {

TEST(CryptoRules, TextDecidesWhatIsDisabledAndHowSmall) {
  const struct {
    const char* text;
    bool disabled;
    uint32_t minimum;
  } rsaCases[] = {
      {"rsa", true, 0},
      {"  DES ,RSA", true, 0},
      {"RSA-SIGN", false, 0},
      {"RSA-HWEF", false, 0},
      {"RSA < 2048, RSA<3072", false, 2048},
      {"Sign-PSS<3072", false, 3072},
      {"RSA<99999999999999999999", false, INT32_MAX},
      {"Rot13, RSA", true, 0},
      {"Rot13-RSA<2048", false, 0},
      {"RSA; DES", true, 0},
      {"DES; RSA", false, 0},
      {", RSA", false, 0},
      {"RSA, NONE, RSA", false, 0},
      {"RSA, ALL", false, 0},
      {"", false, 0},
  };
  // The first rule for a type counts, so "RSA < 2048, RSA<3072" gives 2048. An unknown name is
  // passed over, but an empty entry, a semicolon, NONE or ALL keeps a later RSA from counting.
  for (const auto& [text, disabled, minimum] : rsaCases) {
    SCOPED_TRACE(text);
    const CryptoRules rules = cryptoRulesParse(text);
    EXPECT_EQ(cryptoRulesDisable(rules, CKK_RSA), disabled);
    EXPECT_EQ(cryptoRulesMinimumBits(rules, CKK_RSA), minimum);
    EXPECT_FALSE(cryptoRulesDisable(rules, CKK_HOTP));
  }
}

TEST(CryptoRules, RulesBeyondTheSixtyFourthAreIgnored) {
  std::string text;
  // The 63 entries, though all alike, take a place each, which makes DES the 64th rule and RSA the
  // 65th.
  for (int i = 0; i < 63; ++i) text += "MD5,";
  const CryptoRules rules = cryptoRulesParse(text + "DES,RSA");
  EXPECT_TRUE(cryptoRulesDisable(rules, CKK_DES));
  EXPECT_FALSE(cryptoRulesDisable(rules, CKK_RSA));
}

using CryptoPolicyTest = TokenTest;

TEST_F(CryptoPolicyTest, PolicyRaisesTheCardsMinimum) {
  const struct {
    const char* setting;
    uint32_t keyType;
    std::optional<uint32_t> largestKey;
    uint32_t minimum;
    uint32_t increment;
  } cases[] = {
      {"obsolete", CKK_RSA, {}, 2048, 1024},
      {"Obsolete", CKK_EC, {}, 256, 0},
      {"Obsolete", CKK_GENERIC_SECRET, {}, 112, 1024},
      {"NONE", CKK_RSA, {}, 1024, 0},
      {"NONE", CKK_DES, {}, 8, 0},
      {"AES<250", CKK_AES, {}, 32, 0},
      {"RSA<3072", CKK_RSA, 2048, 3072, 0},
  };
  for (const auto& [setting, keyType, largestKey, minimum, increment] : cases) {
    SCOPED_TRACE(testing::Message() << setting << ", key type " << keyType);
    platform.set("Crypto", "Disable-Crypto", setting);
    // Runs after the setting is stored and again for each row, so that the row's own text is in
    // force.
    cryptoPolicyInit();
    card.largestKey = largestKey;
    KEY_SIZE_INFO sizes;
    ASSERT_EQ(cryptoPolicyGetTokenKeySizes(token, keyType, sizes), kOk);
    // The unit depends on the key type: RSA sizes are bits and AES sizes bytes, so AES<250 gives
    // 32, as 31 bytes hold just 248 bits. The last row keeps its minimum of 3072 although the
    // card's largest key is 2048.
    EXPECT_EQ(sizes.minimum, minimum);
    EXPECT_EQ(sizes.increment, increment);
  }
}

TEST_F(CryptoPolicyTest, DefaultsDisableOldCiphersAndLeaveKeysOffTheCardTheirFixedLimits) {
  cryptoPolicyInit();
  KEY_SIZE_INFO sizes;
  for (const uint32_t keyType : {CKK_RC2, CKK_RC4, CKK_DES, CKK_DES2}) {
    EXPECT_EQ(cryptoPolicyGetTokenKeySizes(token, keyType, sizes), CKR_MECHANISM_INVALID);
  }
  EXPECT_EQ(cryptoPolicyGetTokenKeySizes(token, CKK_DES3, sizes), kOk);
  // Engine handle 0 belongs to no object on the card, because the fake numbers its objects from 1.
  ASSERT_EQ(cryptoPolicyGetObjectKeySizes(*obCreate(token, 0), sizes), kOk);
  EXPECT_EQ(sizes.minimum, 1024U);
}

}  // namespace
}  // namespace vornik
