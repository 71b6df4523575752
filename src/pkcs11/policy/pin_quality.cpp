/*
 * Judges a PIN against the token's policy and gives the broken rules as flags. One policy object
 * is fetched for each judgement and read attribute by attribute; lengths, characters, age and
 * history are then checked as the caller asks. The result is also stored for the thread, so each
 * call replaces the one before.
 */
#include "pkcs11/policy/pin_quality.h"

#include "pkcs11/object/token_features.h"
#include "pkcs11/policy/pin_characters.h"
#include "pkcs11/token/token_list.h"
#include "tool/base/text.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

// The policy object, looked up once for all the checks of a PIN.
class Policy {
 public:
  explicit Policy(PkcsToken& token) : object_(getPinPolicyObject(token)) {}

  uint32_t operator[](uint32_t type) const { return object_ ? obGetULong(*object_, type) : 0; }

  // The two encodings differ beyond ASCII: "é1" is two characters in UTF-8 but three bytes. UTF-8
  // is assumed unless the policy object says otherwise.
  size_t lengthOf(ByteView pin) const {
    uint32_t encoding = kPinEncodingUtf8;
    if (object_) ignoreStatus(obGetPinEncoding(*object_, encoding));
    return encoding == kPinEncodingBytes ? toolStrNLen(pin) : utf8CountChars(pin);
  }

 private:
  PKCS_OBJECT* object_;
};

// The mix level counts only while mixing is switched on; otherwise 0 classes are required, which
// every PIN meets. Only two kinds of token have the separate setting for punctuation, and they get
// the check with five classes.
uint32_t checkCharacters(const PkcsToken& token, const Policy& policy, ByteView pin) {
  PinCharacterRules rules{
      .upper = policy[VKCKA_PIN_UPPER_CASE],
      .lower = policy[VKCKA_PIN_LOWER_CASE],
      .special = policy[VKCKA_PIN_SPECIAL],
      .numbers = policy[VKCKA_PIN_NUMBERS],
      .maxRepeated = policy[VKCKA_PIN_MAX_REPEATED],
      .required = policy[VKCKA_PIN_MIX_CHARS] ? policy[VKCKA_PIN_MIX_LEVEL] : 0,
  };
  const TokenKind kind = getTokenKind(token);
  if (kind != kTokenKindMd && kind != kTokenKindNet) return pinCheckCharClasses(pin, rules);
  rules.nonAlpha = policy[VKCKA_PIN_NON_ALPHA];
  return pinCheckCharClassesEx(pin, rules);
}

// Asked for only when a limit is set: it may cost a command.
uint32_t pinAge(PkcsToken& token) { return getTokenInfoAttr(token, VKCKA_USER_PIN_AGE); }

bool isTooOld(PkcsToken& token, const Policy& policy) {
  const uint32_t maxAge = policy[VKCKA_PIN_MAX_AGE];
  return maxAge != 0 && pinAge(token) >= maxAge;
}

bool isTooYoung(PkcsToken& token, const Policy& policy) {
  const uint32_t minAge = policy[VKCKA_PIN_MIN_AGE];
  return minAge != 0 && pinAge(token) < minAge;
}

bool isInWarningPeriod(PkcsToken& token, const Policy& policy) {
  const uint32_t maxAge = policy[VKCKA_PIN_MAX_AGE];
  const uint32_t period = policy[VKCKA_PIN_WARN_PERIOD];
  // Also keeps the subtraction below from wrapping around, as the values are unsigned.
  if (period == 0 || maxAge < period) return false;
  const uint32_t age = pinAge(token);
  // With a maximum age of 90 and a period of 14, the warning runs from 76 to 89. From 90 on
  // isTooOld applies instead.
  return age < maxAge && age >= maxAge - period;
}

bool isInHistory(PkcsToken& token, const Policy& policy, ByteView pin) {
  // Any status but kOk counts as a hit, so a check that fails also rejects the PIN. Without an
  // engine there is no history.
  return token.engine && token.engine->checkPinHistory(token, pin, policy[VKCKA_PIN_HISTORY_SIZE]) != kOk;
}

}  // namespace

PKCS_OBJECT* getPinPolicyObject(PkcsToken& token) {
  // A flag that cannot be read counts as login required, so the policy still applies. Slotless
  // tokens are not asked.
  if (!isSlotlessToken(token) && !tokenGetFlag(token, CKF_LOGIN_REQUIRED).value_or(true)) return nullptr;
  // The card's own object comes first, then a local one that already exists; a proxy is created
  // only when both lookups find nothing.
  if (PKCS_OBJECT* const found = findPinPolicyObject(token)) return found;
  if (PKCS_OBJECT* const local = obFindByFeatureType(token, VKCKH_PIN_POLICY)) return local;
  return obCreateProxy(token, VKCKH_PIN_POLICY, false);
}

uint32_t getPinPolicyAttr(PkcsToken& token, uint32_t type) { return Policy(token)[type]; }

uint32_t checkPinQuality(PkcsToken& token, ByteView pin, uint32_t checks) {
  const Policy policy(token);
  const size_t length = policy.lengthOf(pin);
  const bool mustChange = tokenGetFlag(token, CKF_USER_PIN_TO_BE_CHANGED).value_or(false);

  uint32_t broken = 0;
  // The test runs only when its flag was requested, so attributes and commands that nobody asked
  // for cost nothing.
  const auto check = [&](uint32_t rule, auto isBroken) {
    if ((checks & rule) && isBroken()) broken |= rule;
  };
  check(VKCKF_PIN_MUST_CHANGE, [&] { return mustChange; });
  check(VKCKF_PIN_MIN_LEN, [&] { return length < policy[VKCKA_PIN_MIN_LEN]; });
  check(VKCKF_PIN_MAX_LEN, [&] { return length > policy[VKCKA_PIN_MAX_LEN]; });
  // This one flag switches on all character rules, so the result can hold flags that are not in
  // `checks`.
  if (checks & VKCKF_PIN_MIX_CHARS) broken |= checkCharacters(token, policy, pin);
  check(VKCKF_PIN_MAX_AGE, [&] { return isTooOld(token, policy); });
  // A PIN that has to be changed may be changed at any age; otherwise the two rules would block
  // each other.
  check(VKCKF_PIN_MIN_AGE, [&] { return !mustChange && isTooYoung(token, policy); });
  check(VKCKF_PIN_WARN_PERIOD, [&] { return isInWarningPeriod(token, policy); });
  check(VKCKF_PIN_HISTORY, [&] { return isInHistory(token, policy, pin); });

  threadDataSetPinQuality(broken);
  return broken;
}

}  // namespace vornik
