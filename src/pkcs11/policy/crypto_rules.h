// The language of the crypto policy: rules such as "RSA<2048, Sign-SHA1", and what they say about a key type.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vornik {

// In each field 0 means that the rule does not name it, and kPolicyUnknown that the rule held an unknown word.
struct CRYPTO_POLICY_RULE {
  int32_t usage = 0;
  int32_t keyType = 0;
  int32_t mode = 0;
  int32_t hash = 0;
  uint32_t sizeLimit = 0;  // in bits
  int32_t origin = 0;

  bool operator==(const CRYPTO_POLICY_RULE&) const = default;
};

inline constexpr int32_t kPolicyUnknown = -1;

// As "Disable-Crypto": everything that is out of date.
inline constexpr char kPolicyObsolete[] = "Obsolete";

struct CryptoRules {
  std::array<CRYPTO_POLICY_RULE, 64> storage{};
  size_t count = 0;

  std::span<const CRYPTO_POLICY_RULE> all() const { return std::span(storage).first(count); }
};

// Reads as far as the text makes sense.
CryptoRules cryptoRulesParse(std::string_view text);
// The rules that the values of "Disable-Crypto" and "Key-Management-Security" stand for.
CryptoRules cryptoRulesFromSettings(std::string_view disableCrypto, std::string_view keyManagementSecurity);

// Whether a rule names the key type (CKK_...) and nothing else.
bool cryptoRulesDisable(const CryptoRules& rules, uint32_t keyType);
// The first size limit that a rule sets for the key type, or 0.
uint32_t cryptoRulesMinimumBits(const CryptoRules& rules, uint32_t keyType);

}  // namespace vornik
