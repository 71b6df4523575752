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

// Before a write is computed from cached copies of an MD card's files: when the bracket took the marker from the
// token's own copy, which it trusts for a while without asking the card, one read of the card's marker settles whether
// another process has changed the card since. If it has, both caches start again under the card's marker. Reads keep
// the local copy's pause.
Status osr_confirmCachedCopies(TOKEN_CONTEXT& token);

}  // namespace vornik
