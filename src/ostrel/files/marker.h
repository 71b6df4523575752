// The freshness marker, "cardcf", to which every cached value is tied. It is never taken from a cache itself.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// The size of the file on a .NET card, and of one that we create.
inline constexpr size_t kShortMarkerSize = 6;

// Of an MD card, padded with zeros. A missing file is created, and `marker` left as it is.
Status osr_getMarker(TOKEN_CONTEXT& token, CardMarker& marker);
// Of either kind of card: as much as the file holds.
Status osr_setMarker(TOKEN_CONTEXT& token, const CardMarker& marker);

}  // namespace vornik
