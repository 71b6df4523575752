// For how long a role's PIN is valid. A card without the property file, as every .NET card is, sets no limit.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

bool osr_isPinInValidPeriod(TOKEN_CONTEXT& token, ROLES role);

// In days; 0 when the card does not tell.
uint32_t osr_getPinAge(TOKEN_CONTEXT& token, ROLES role);
uint32_t osr_getPinMaxAge(TOKEN_CONTEXT& token, ROLES role);

// `time` is in seconds since 1970.
Status osr_setPinValidityStartTime(TOKEN_CONTEXT& token, ROLES role, uint32_t time);
Status osr_setPinValidityStartTimeNOW(TOKEN_CONTEXT& token, ROLES role);

}  // namespace vornik
