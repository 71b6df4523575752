// The key sizes and mechanisms that a card offers.
#pragma once

#include "pkcs11/policy/key_size_info.h"
#include "pkcs11/token/token.h"

namespace vornik {

// In bits; all 0 for an algorithm that the card lacks.
struct KeyMinMax {
  uint32_t min = 0;
  uint32_t max = 0;
  uint32_t minGen = 0;  // for generation on the card
  uint32_t maxGen = 0;
  uint32_t increment = 0;
};

// `roles` counts only on a card that is not a plus card: there the sizes are those of these roles' static keys.
Status osr_getKeyMinMax(TOKEN_CONTEXT& token, RoleSet roles, bool ecc, KeyMinMax& sizes);
Status osrnet_getKeyMinMax(TOKEN_CONTEXT& token, KeyMinMax& sizes);

// The engines' getKeyInfo: fills `info` for its keyType. CKR_MECHANISM_INVALID for a type that the card lacks.
Status osr_getKeyInfo(TOKEN_CONTEXT& token, EngineHandle key, KEY_SIZE_INFO& info);
Status osrnet_getKeyInfo(TOKEN_CONTEXT& token, EngineHandle key, KEY_SIZE_INFO& info);

}  // namespace vornik
