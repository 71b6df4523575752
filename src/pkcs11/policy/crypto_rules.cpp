/*
 * Turns the policy text into a fixed array of rules and answers questions about key types from it.
 * The settings are first joined into one comma-separated text; the scanner cuts that into words,
 * and the keyword table says which field of a rule each word fills. Queries translate a CKK_ value
 * into the policy's own key type before comparing, so a type missing from that table is never
 * restricted.
 */
#include "pkcs11/policy/crypto_rules.h"

#include <algorithm>

#include "pkcs11/object/constants.h"
#include "tool/base/format.h"
#include "tool/base/table.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr char kObsolete[] = "MD5, RC2, RC4, DES, 2DES, GenericSecret<112, RSA-RAW, RSA<2048, ECC<224, ECB, Sign-SHA1";
constexpr char kStrict[] = "aes-hwef, 3des-hwef, unwrap-pkcs1, unwrap-cbc";
constexpr char kOptimized[] = "aes-hwef, 3des-hwef, unwrap-hwall-pkcs1, unwrap-hwall-cbc";

// kNoKeyType has to stay 0, because a 0 field in a rule means "not named". The others are positive
// and so never equal kPolicyUnknown.
enum PolicyKeyType : int32_t { kNoKeyType, kRsa, kEcc, kGenericSecret, kDes, kDes2, kDes3, kAes, kRc4, kRc2 };

struct KeyTypeRow {
  uint32_t keyType;
  PolicyKeyType policyType;
};

constexpr KeyTypeRow kKeyTypes[] = {
    {CKK_RSA, kRsa}, {CKK_EC, kEcc},    {CKK_GENERIC_SECRET, kGenericSecret},
    {CKK_DES, kDes}, {CKK_DES2, kDes2}, {CKK_DES3, kDes3},
    {CKK_AES, kAes}, {CKK_RC4, kRc4},   {CKK_RC2, kRc2},
};

// Selects the field of the rule that a word sets. kAll and kNone set no field but decide the whole
// text.
enum class Kind { kAll, kNone, kKeyType, kHash, kMode, kUsage, kOrigin };

// `impliedKeyType` is for words that make sense with one key type only: "unwrap-pkcs1" gives usage
// 32, mode 6 and key type kRsa, though RSA is not written.
struct CRYPTO_POLICY_KEYWORD {
  const char* name;
  Kind kind;
  int32_t value = 0;
  PolicyKeyType impliedKeyType = kNoKeyType;
};

constexpr CRYPTO_POLICY_KEYWORD kKeywords[] = {
    {"ALL", Kind::kAll},
    {"NONE", Kind::kNone},
    {"RSA", Kind::kKeyType, kRsa},
    {"ECC", Kind::kKeyType, kEcc},
    {"GenericSecret", Kind::kKeyType, kGenericSecret},
    {"DES", Kind::kKeyType, kDes},
    {"2DES", Kind::kKeyType, kDes2},
    {"3DES", Kind::kKeyType, kDes3},
    {"AES", Kind::kKeyType, kAes},
    {"RC4", Kind::kKeyType, kRc4},
    {"RC2", Kind::kKeyType, kRc2},
    {"MD5", Kind::kHash, 2},
    {"SHA1", Kind::kHash, 3},
    {"SHA2", Kind::kHash, 4},
    {"ECB", Kind::kMode, 1},
    {"CBC", Kind::kMode, 2},
    {"CTR", Kind::kMode, 3},
    {"CCM", Kind::kMode, 4},
    {"RAW", Kind::kMode, 5, kRsa},
    {"PKCS1", Kind::kMode, 6, kRsa},
    {"OAEP", Kind::kMode, 7, kRsa},
    {"PSS", Kind::kMode, 8, kRsa},
    {"HMAC", Kind::kMode, 9, kGenericSecret},
    {"MAC", Kind::kMode, 10},
    {"ECDH", Kind::kMode, 11, kEcc},
    {"ECDSA", Kind::kMode, 12, kEcc},
    {"ENCRYPT", Kind::kUsage, 1},
    {"DECRYPT", Kind::kUsage, 2},
    {"SIGN", Kind::kUsage, 4},
    {"VERIFY", Kind::kUsage, 8},
    {"WRAP", Kind::kUsage, 16},
    {"UNWRAP", Kind::kUsage, 32},
    {"DIGEST", Kind::kUsage, 64},
    {"GENERATE", Kind::kUsage, 128},
    {"CREATE", Kind::kUsage, 256},
    {"DERIVE", Kind::kUsage, 512},
    {"HWBSO", Kind::kOrigin, 1},
    {"HWEF", Kind::kOrigin, 2},
    {"HWALL", Kind::kOrigin, 3},
    {"VKV", Kind::kOrigin, 4},
    {"SESSION", Kind::kOrigin, 8},
};

bool isWordCharacter(int c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads the text from front to back, holding a view of what is left. The words it returns point
// into the original text, which must outlive them. Only spaces are skipped, not tabs.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  // Empty when something else comes next.
  std::string_view word() { return run(isWordCharacter); }

  // One too large for any key stays too large.
  uint32_t number() {
    uint64_t value = 0;
    // Capping after each digit keeps the next multiplication far within 64 bits. The mask turns a
    // digit character into its value: '7' is 0x37 and gives 7. Without digits the result is 0,
    // which a rule reads as no size limit.
    for (const char digit : run(isDigit)) value = std::min<uint64_t>(value * 10 + (digit & 0x0F), INT32_MAX);
    return static_cast<uint32_t>(value);
  }

  // Leading spaces are consumed even when the mark does not match, which does no harm as every
  // read skips them anyway.
  bool accept(char mark) {
    skipBlanks();
    if (!rest_.starts_with(mark)) return false;
    rest_.remove_prefix(1);
    return true;
  }

 private:
  void skipBlanks() {
    while (rest_.starts_with(' ')) rest_.remove_prefix(1);
  }

  std::string_view run(bool (*belongs)(int)) {
    skipBlanks();
    const std::string_view taken(rest_.begin(), std::ranges::find_if_not(rest_, belongs));
    rest_.remove_prefix(taken.size());
    return taken;
  }

  std::string_view rest_;
};

const CRYPTO_POLICY_KEYWORD* findKeyword(std::string_view word) {
  const auto* row = std::ranges::find_if(kKeywords, [&](const auto& key) { return equalIgnoringCase(key.name, word); });
  return row == std::end(kKeywords) ? nullptr : row;
}

void applyKeyword(const CRYPTO_POLICY_KEYWORD& keyword, CRYPTO_POLICY_RULE& rule) {
  if (keyword.kind == Kind::kUsage) rule.usage = keyword.value;
  if (keyword.kind == Kind::kKeyType) rule.keyType = keyword.value;
  if (keyword.kind == Kind::kHash) rule.hash = keyword.value;
  if (keyword.kind == Kind::kMode) rule.mode = keyword.value;
  // Origins add up as bits, so HWBSO and HWEF together equal HWALL (1 | 2 = 3). For the other
  // fields the last word wins.
  if (keyword.kind == Kind::kOrigin) rule.origin |= keyword.value;
  // Comes last, so it also replaces a key type that an earlier word of the same rule has set.
  if (keyword.impliedKeyType != kNoKeyType) rule.keyType = keyword.impliedKeyType;
}

enum class Parsed { kRule, kNothing, kAll, kNone };

// Reads one rule, words joined by '-', each with an optional '<' and number. "RSA<2048" gives key
// type kRsa and size limit 2048; "Sign-SHA1" gives usage 4 and hash 3.
Parsed parseRule(Scanner& in, CRYPTO_POLICY_RULE& rule) {
  std::string_view word = in.word();
  if (word.empty()) return Parsed::kNothing;

  bool unknown = false;
  for (; !word.empty(); word = in.accept('-') ? in.word() : "") {
    if (const CRYPTO_POLICY_KEYWORD* const keyword = findKeyword(word)) {
      if (keyword->kind == Kind::kAll) return Parsed::kAll;
      if (keyword->kind == Kind::kNone) return Parsed::kNone;
      applyKeyword(*keyword, rule);
    } else {
      unknown = true;
    }
    if (in.accept('<')) rule.sizeLimit = in.number();
  }
  // Done after the loop, so that the rest of the rule is consumed and the next one can be read.
  // With -1 as its key type the rule matches no query: "RSA-FOO" does not disable RSA.
  if (unknown) rule.usage = rule.keyType = rule.mode = rule.hash = kPolicyUnknown;
  return Parsed::kRule;
}

PolicyKeyType policyTypeOf(uint32_t keyType) {
  const auto* row = findRow(kKeyTypes, keyType, &KeyTypeRow::keyType);
  return row ? row->policyType : kNoKeyType;
}

}  // namespace

CryptoRules cryptoRulesParse(std::string_view text) {
  CryptoRules rules;
  Scanner in(text);
  // The count is tested before another round, so storage is never written past its 64 rules.
  // Anything but a comma after a rule ends the reading, and the rules so far are kept.
  do {
    CRYPTO_POLICY_RULE rule;
    switch (parseRule(in, rule)) {
      case Parsed::kRule: rules.storage[rules.count++] = rule; break;
      case Parsed::kNothing: return rules;
      case Parsed::kAll: return {.count = 1};
      case Parsed::kNone: return {};
    }
  } while (rules.count < rules.storage.size() && in.accept(','));
  return rules;
}

CryptoRules cryptoRulesFromSettings(std::string_view disableCrypto, std::string_view keyManagementSecurity) {
  PathString text(equalIgnoringCase(disableCrypto, kPolicyObsolete) ? kObsolete : disableCrypto);
  // Only "Compatible" adds nothing. Any value other than "Strict", an unknown one included, adds
  // the optimized list.
  if (!equalIgnoringCase(keyManagementSecurity, "Compatible")) {
    // A leading comma would make the parser find no word at the start and return no rules at all.
    if (!text.empty()) text.append(", ");
    text.append(equalIgnoringCase(keyManagementSecurity, "Strict") ? kStrict : kOptimized);
  }
  return cryptoRulesParse(text.view());
}

bool cryptoRulesDisable(const CryptoRules& rules, uint32_t keyType) {
  const PolicyKeyType type = policyTypeOf(keyType);
  // The whole rule must equal one that has just the key type: "DES" disables DES, but "RSA<2048"
  // does not disable RSA, as its size limit differs.
  return type != kNoKeyType && std::ranges::count(rules.all(), CRYPTO_POLICY_RULE{.keyType = type}) != 0;
}

uint32_t cryptoRulesMinimumBits(const CryptoRules& rules, uint32_t keyType) {
  const PolicyKeyType type = policyTypeOf(keyType);
  if (type == kNoKeyType) return 0;
  for (const CRYPTO_POLICY_RULE& rule : rules.all()) {
    // The first rule in text order wins, not the strictest: "RSA<2048, RSA<3072" gives 2048.
    if (rule.keyType == type && rule.sizeLimit != 0) return rule.sizeLimit;
  }
  return 0;
}

}  // namespace vornik
