/*
 * Tests the rules for a PIN: the classes its characters fall into, its length, mixture and
 * repetition, and the age of the current one. checkPinQuality takes a mask of the checks to make
 * and returns the broken rules as a mask of the same flags, zero meaning that the PIN passes. The
 * limits come from the settings when the card has no policy object, and otherwise from that object
 * after correction.
 */
#include "pkcs11/policy/pin_quality.h"

#include "pkcs11/policy/pin_characters.h"
#include "tests/pkcs11/token_fixture.h"

namespace vornik {
namespace {

constexpr uint32_t kNewPinChecks = VKCKF_PIN_MIN_LEN | VKCKF_PIN_MAX_LEN | VKCKF_PIN_MIX_CHARS;
constexpr uint32_t kAgeChecks = VKCKF_PIN_MIN_AGE | VKCKF_PIN_MAX_AGE | VKCKF_PIN_WARN_PERIOD | VKCKF_PIN_MUST_CHANGE;

using PinQualityTest = TokenTest;

TEST_F(PinQualityTest, CharactersFallIntoFourOrFiveClasses) {
  // A 1 forbids a class and, further down, a 2 demands it. With everything forbidden, the
  // resulting mask tells which class the characters fell into.
  constexpr PinCharacterRules kForbidAll{1, 1, 1, 1, 1};
  const struct {
    const char* pin;
    uint32_t ofFour;
    uint32_t ofFive;
  } cases[] = {
      {"Z", VKCKF_PIN_FORBIDDEN_UPPER_CASE, VKCKF_PIN_FORBIDDEN_UPPER_CASE},
      {"Ж", VKCKF_PIN_FORBIDDEN_UPPER_CASE, VKCKF_PIN_FORBIDDEN_UPPER_CASE},
      {"aж", VKCKF_PIN_FORBIDDEN_LOWER_CASE, VKCKF_PIN_FORBIDDEN_LOWER_CASE},
      {"09", VKCKF_PIN_FORBIDDEN_NUMBERS, VKCKF_PIN_FORBIDDEN_NUMBERS},
      {" /:@[`{\x7F", VKCKF_PIN_FORBIDDEN_SPECIAL, VKCKF_PIN_FORBIDDEN_NON_ALPHANUMERIC},
      {"é\t€\U00010041", VKCKF_PIN_FORBIDDEN_SPECIAL, VKCKF_PIN_FORBIDDEN_NONASCII},
  };
  // Cyrillic letters count by their case in both schemes, but é does not: it is special among four
  // classes and non-ASCII among five. The tab goes with it, unlike the space, which is
  // non-alphanumeric.
  for (const auto& [pin, ofFour, ofFive] : cases) {
    SCOPED_TRACE(pin);
    EXPECT_EQ(pinCheckCharClasses(asBytes(pin), kForbidAll), ofFour);
    EXPECT_EQ(pinCheckCharClassesEx(asBytes(pin), kForbidAll), ofFive);
  }

  constexpr PinCharacterRules kRequireAll{2, 2, 2, 2, 2};
  // The PIN has a lower-case letter and a special character, so the two missing classes are
  // reported together.
  EXPECT_EQ(pinCheckCharClasses(asBytes("a!"), kRequireAll), VKCKF_PIN_ENFORCE_UPPER_CASE | VKCKF_PIN_ENFORCE_NUMBERS);
  EXPECT_EQ(pinCheckCharClassesEx(asBytes("A1!"), kRequireAll),
            VKCKF_PIN_ENFORCE_LOWER_CASE | VKCKF_PIN_ENFORCE_NONASCII);
}

TEST_F(PinQualityTest, CardWithoutAPolicyFollowsTheSettings) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"Abcdefg1", 0},
      {"Ab1", VKCKF_PIN_MIN_LEN},
      {"Ab1éèêë", VKCKF_PIN_MIN_LEN},
      {"Abcdefghij1234567890x", VKCKF_PIN_MAX_LEN},
      {"abcdefgh", VKCKF_PIN_MIX_CHARS},
      {"aaaB1aaa", 0},
      {"aaaaB1xy", VKCKF_PIN_MAX_REPEATED},
  };
  for (const auto& [pin, broken] : cases) {
    SCOPED_TRACE(pin);
    // Length counts characters, not bytes: "Ab1éèêë" is 7 characters in 11 bytes of UTF-8 and too
    // short for the minimum of 8. Three equal characters in a row pass and four do not, which is
    // reported although kNewPinChecks does not name that flag.
    EXPECT_EQ(checkPinQuality(token, asBytes(pin), kNewPinChecks), broken);
    EXPECT_EQ(threadDataGetInt(kThreadSlotPinQuality), broken);
  }
  // The PIN is too short, but only the maximum was asked for.
  EXPECT_EQ(checkPinQuality(token, asBytes("a"), VKCKF_PIN_MAX_LEN), 0U);
}

TEST_F(PinQualityTest, CardsPolicyIsCorrectedForAnyRoleButTheAdministrator) {
  card.objects = {{{{CKA_CLASS, CKO_HW_FEATURE},
                    {CKA_HW_FEATURE_TYPE, VKCKH_PIN_POLICY},
                    {VKCKA_PIN_MIN_LEN, 2},
                    {VKCKA_PIN_MAX_LEN, 0},
                    {VKCKA_PIN_MIX_LEVEL, 1}}}};
  // The card's minimum of 2 is raised to 4, its mix level from 1 to 3, and its missing maximum is
  // taken from the settings. If the setting is zero as well, 16 is used.
  EXPECT_EQ(getPinPolicyAttr(token, VKCKA_PIN_MIN_LEN), 4U);
  EXPECT_EQ(getPinPolicyAttr(token, VKCKA_PIN_MIX_LEVEL), 3U);
  EXPECT_EQ(getPinPolicyAttr(token, VKCKA_PIN_MAX_LEN), 20U);
  platform.set("PQ", "pqMaxLen", 0);
  EXPECT_EQ(getPinPolicyAttr(token, VKCKA_PIN_MAX_LEN), 16U);

  card.objects[0].numbers[VKCKA_PIN_ROLE_ID] = CKU_SO;
  // Once the policy belongs to the administrator, the card's own 2 stands.
  EXPECT_EQ(getPinPolicyAttr(token, VKCKA_PIN_MIN_LEN), 2U);
  card.flags[CKF_LOGIN_REQUIRED] = false;
  EXPECT_FALSE(getPinPolicyObject(token));
}

TEST_F(PinQualityTest, AgeOfTheCurrentPinIsJudged) {
  platform.set("PQ", "pqMinAge", 2);
  platform.set("PQ", "pqWarnPeriod", 5);
  platform.set("PQ", "pqMaxAge", 30);
  card.objects = {{{{CKA_CLASS, CKO_HW_FEATURE}, {CKA_HW_FEATURE_TYPE, VKCKH_TOKEN_INFO}}}};
  const std::pair<uint32_t, uint32_t> cases[] = {
      {30, VKCKF_PIN_MAX_AGE}, {29, VKCKF_PIN_WARN_PERIOD}, {25, VKCKF_PIN_WARN_PERIOD}, {24, 0}, {2, 0},
      {1, VKCKF_PIN_MIN_AGE},
  };
  for (const auto& [age, broken] : cases) {
    // With a maximum of 30 days and a warning period of 5, warnings run from day 25 to 29 and day
    // 30 is too old. Day 2 meets the minimum age and day 1 does not.
    card.objects[0].numbers[VKCKA_USER_PIN_AGE] = age;
    EXPECT_EQ(checkPinQuality(token, {}, kAgeChecks), broken) << age << " days";
  }
  card.flags[CKF_USER_PIN_TO_BE_CHANGED] = true;
  // The age is still 1 from the last round, but the duty to change the PIN hides the minimum age,
  // which would otherwise forbid the change.
  EXPECT_EQ(checkPinQuality(token, {}, kAgeChecks), VKCKF_PIN_MUST_CHANGE);
}

}  // namespace
}  // namespace vornik
