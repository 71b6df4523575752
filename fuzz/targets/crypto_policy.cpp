// The texts of the crypto policy.
#include "fuzz/support/target.h"
#include "pkcs11/object/constants.h"
#include "pkcs11/policy/crypto_rules.h"

namespace vornik::fuzz {

std::vector<Bytes> seeds() {
  return {text("RSA<2048, Sign-SHA1"), text("ECC<256,DES,Encrypt-RSA-PKCS,MD5"), text(kPolicyObsolete),
          text("Optimized")};
}

void consume(ByteView input) {
  const std::string_view policy = asText(input);
  // The same text goes through both ways of building rules, serving as both settings in the
  // second.
  for (const CryptoRules& rules : {cryptoRulesParse(policy), cryptoRulesFromSettings(policy, policy)}) {
    // The count must stay within the fixed storage before the queries below walk the rules.
    expect(rules.count <= rules.storage.size());
    cryptoRulesDisable(rules, CKK_RSA);
    cryptoRulesMinimumBits(rules, CKK_EC);
  }
}

}  // namespace vornik::fuzz
