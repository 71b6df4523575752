// Judges a PIN against a card's policy, on the host.
#pragma once

#include "ostrel/roles/policy_record.h"
#include "pkcs11/object/constants.h"

namespace vornik {

// The rules that a card's policy has beyond those of the VKCKF_PIN_... bits.
inline constexpr uint32_t kPinRuleEnforceLetters = 0x00400000;
inline constexpr uint32_t kPinRuleMaxSequence = 0x00800000;
inline constexpr uint32_t kPinRuleMaxAdjacent = 0x01000000;
inline constexpr uint32_t kPinRuleComplexity1 = 0x02000000;
inline constexpr uint32_t kPinRuleComplexity2 = 0x04000000;

// The rules that `pin` breaks. `quality` is a score of at most 100, which an empty policy leaves unwritten.
uint32_t osr_checkPP(PIN_POLICY policy, ByteView pin, int* quality = nullptr);

// kErrInvalidData unless the policy accepts any derived PIN: this many characters of Base64.
inline constexpr size_t kDerivedPinLength = 16;
Status osr_checkMinPP(PIN_POLICY policy);

}  // namespace vornik
