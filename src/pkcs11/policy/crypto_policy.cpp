/*
 * Works out the key sizes for a key type from three sources: a table of fixed limits, the card's
 * own report and the administrator's rules. The rules live in one process-wide object that
 * cryptoPolicyInit fills; until then it is empty and disables nothing. Queries first reject
 * disabled types, then take the fixed limits, and let the card replace them where it can.
 */
#include "pkcs11/policy/crypto_policy.h"

#include "crypto/ecc.h"
#include "pkcs11/object/object.h"
#include "pkcs11/policy/crypto_rules.h"
#include "pkcs11/token/token_list.h"
#include "property/property.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr uint32_t kLargestIncrement = 1024;

struct FixedLimits {
  uint32_t keyType;
  uint32_t minimum;
  uint32_t maximum;
  uint32_t bitsPerUnit;
};

constexpr FixedLimits kLimits[] = {
    {CKK_RSA, 1024, 4096, 1}, {CKK_EC, 256, 521, 1}, {CKK_GENERIC_SECRET, 8, 2048, 1},
    {CKK_RC4, 8, 2048, 1},    {CKK_DES, 8, 8, 8},    {CKK_DES2, 16, 16, 8},
    {CKK_DES3, 24, 24, 8},    {CKK_AES, 16, 32, 8},  {CKK_HOTP, 20, 32, 8},
};

// Written once, before any token exists.
constinit CryptoRules rules;

FixedLimits limitsOf(uint32_t keyType) {
  const auto* row = findRow(kLimits, keyType, &FixedLimits::keyType);
  // A type without a row gets the range 0 to 0, counted in bytes.
  return row ? *row : FixedLimits{keyType, 0, 0, 8};
}

void raiseToPolicyMinimum(const FixedLimits& limits, KEY_SIZE_INFO& sizes) {
  const uint32_t bits = cryptoRulesMinimumBits(rules, limits.keyType);
  // Rules count in bits, sizes in the unit of the key type, so the division rounds up: 100 bits at
  // 8 per unit become 107 / 8 = 13 bytes, not 12.
  const uint32_t minimum = (bits + limits.bitsPerUnit - 1) / limits.bitsPerUnit;
  if (sizes.minimum >= minimum) return;
  sizes.minimum = minimum;
  // The old increment was counted from the old minimum. From 2048 to 4096 the gap of 2048 is
  // capped at 1024; a gap of 256 is taken whole, and no gap gives 0.
  sizes.increment = sizes.maximum > minimum ? std::min(sizes.maximum - minimum, kLargestIncrement) : 0;
}

}  // namespace

void cryptoPolicyInit() {
  // A setting that cannot be read must not lift the policy.
  PropString disabled(kPolicyObsolete);
  PropString keyManagement;
  ignoreStatus(vkPropGetStr(kPropDisableCrypto, disabled));
  ignoreStatus(vkPropGetStr(kPropKeyManagementSecurity, keyManagement));
  rules = cryptoRulesFromSettings(disabled.view(), keyManagement.view());
}

Status cryptoPolicyGetKeySizes(PkcsToken& token, const PKCS_OBJECT* key, uint32_t keyType, KEY_SIZE_INFO& sizes) {
  const bool cardKnows = !isSlotlessToken(token) && token.engine && token.engine->getKeyInfo;
  if (cryptoRulesDisable(rules, keyType)) return CKR_MECHANISM_INVALID;
  // Without a card that reports its keys, elliptic curves depend on Windows CNG.
  if (keyType == CKK_EC && !cardKnows && !eccCngAvailable()) return CKR_MECHANISM_INVALID;

  const FixedLimits limits = limitsOf(keyType);
  KEY_SIZE_INFO found{.keyType = keyType, .minimum = limits.minimum, .maximum = limits.maximum};
  // A key with handle 0 is not known to the engine and keeps the fixed limits. With no key at all,
  // handle 0 asks about the type in general.
  if (cardKnows && (!key || key->engineHandle != 0)) {
    TRY(token.engine->getKeyInfo(token, key ? key->engineHandle : 0, found));
    raiseToPolicyMinimum(limits, found);
  }
  sizes = found;
  return kOk;
}

Status cryptoPolicyGetTokenKeySizes(PkcsToken& token, uint32_t keyType, KEY_SIZE_INFO& sizes) {
  return cryptoPolicyGetKeySizes(token, nullptr, keyType, sizes);
}

Status cryptoPolicyGetObjectKeySizes(const PKCS_OBJECT& key, KEY_SIZE_INFO& sizes) {
  return cryptoPolicyGetKeySizes(key.token, &key, CKK_RSA, sizes);
}

}  // namespace vornik
