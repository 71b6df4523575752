// Which objects of a card may match a search.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Puts each handle at the front of `found`. What the card refuses or holds damaged is left out; the search fails when
// the card's format is not sound, or when the card or memory is lost.
Status osr_formatFindObjects(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, ValueList& found);

}  // namespace vornik
