// The PIN policies that a card keeps for its roles, and what it says of a PIN that it refused.
#pragma once

#include "ostrel/roles/policy_record.h"
#include "ostrel/roles/role_ids.h"

namespace vornik {

// By role index.
using PinPolicies = std::array<PIN_POLICY, kMaxRoles>;

// A plus card after 4.2 that is not a mobile one.
bool knowsSingleSignOn(const OSR_CARD_STATE& osr);

// `isSSO` holds only on such a card.
Status osr_getPinPolicy(TOKEN_CONTEXT& token, ROLES role, PIN_POLICY& policy);
Status osr_setPinPolicy(TOKEN_CONTEXT& token, ROLES role, const PIN_POLICY& policy);

// CKR_PIN_LEN_RANGE or CKR_PIN_INVALID for a new PIN that breaks the role's policy. An empty one is not judged.
Status checkNewPin(TOKEN_CONTEXT& token, ROLES role, ByteView pin);

// An MD card's policy file, in which the administrator's record is always empty. kErrBufferTooSmall when it has
// another length.
Status osr_getPinPolicyAll(TOKEN_CONTEXT& token, PinPolicies& policies);
Status osr_setPinPolicyAll(TOKEN_CONTEXT& token, const PinPolicies& policies);
// That file as the card has it.
using PolicyFile = ByteArray<kMaxRoles * kPolicyRecordSize>;
Status readPolicyFile(TOKEN_CONTEXT& token, PolicyFile& file);
Status writePolicyFile(TOKEN_CONTEXT& token, const PolicyFile& file);

enum PPERR : uint8_t {
  PPERR_OK,
  PPERR_MIN_LEN,
  PPERR_MAX_LEN,
  PPERR_CHARSET_INVALID,
  PPERR_MISSING_MANDATORY,
  PPERR_COMPLEXITY1,
  PPERR_COMPLEXITY2,
  PPERR_ADJACENT,
  PPERR_PIN_HISTORY,
  PPERR_MAX_SEQUENCE,
  PPERR_NUMBER_OF_ADJACENT,
  PPERR_PIN_TRY_LIMIT,
};

// Why an MD card last refused a new PIN. It may be a code that has no name here.
Status osr_getPPErrors(TOKEN_CONTEXT& token, PPERR& error);

}  // namespace vornik
