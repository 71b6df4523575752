// Makes the token of a new minidriver context.
#pragma once

#include <vornik/cardmod.h>

#include "pkcs11/token/token_list.h"

namespace vornik {

struct DropToken {
  void operator()(PkcsToken* token) const { dropToken(*token); }
};
using OwnedToken = std::unique_ptr<PkcsToken, DropToken>;

// No engine is bound yet. `card` has passed CardAcquireContext's checks, and `flags` are that call's.
// kScardUnknownCard when the reader reports another ATR than the record.
Status cmFindToken(PCARD_DATA card, DWORD flags, OwnedToken& found);

}  // namespace vornik
