// The names by which a card is shown. Each function answers `attribute`; the card's configuration file has the last
// word on the first two.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

struct ATT_NODE;

inline constexpr std::string_view kCommonCriteriaLabel = "CC EAL5+ / PP QSCD";

Status osr_getChipName(TOKEN_CONTEXT& token, ATT_NODE& attribute);
Status osr_getModelName(TOKEN_CONTEXT& token, ATT_NODE& attribute);
// With its terminator.
Status osr_getAppletVersionString(TOKEN_CONTEXT& token, ATT_NODE& attribute);
// kTokenKindMd or kTokenKindNet.
Status osr_setCardKindAttr(TOKEN_CONTEXT& token, ATT_NODE& attribute);

}  // namespace vornik
