// Checks of the caller's CARD_DATA record.
#pragma once

#include <vornik/cardmod.h>

#include "tool/base/status.h"

namespace vornik {

struct PkcsToken;

// Whether the record can be written, as far as its version reaches.
bool cmIsRecordWritable(PCARD_DATA card);
bool cmHasAllocators(const CARD_DATA& card);

// The token of a bound record. Any other gives kScardInvalidParameter.
Status cmGetToken(PCARD_DATA card, PkcsToken*& token);

}  // namespace vornik
