// Recognises cards by their ATR. The matchers give CKR_TOKEN_NOT_RECOGNIZED for any other card.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

Status osr_atrMatch(ByteView atr);
// The MD cards of the older product.
Status osr_isStrevanAtr(ByteView atr);
Status osrnet_atrMatch(ByteView atr);

// The virtual MD card of a remote client.
bool osr_isVirtualCardAtr(ByteView atr);

}  // namespace vornik
