// Whether the card in a token's reader is still the one that the token knows. No command goes to the card.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Renews the token's scardState. A query that fails or times out leaves it as it was.
void cmCheckCardPresent(PkcsToken& token);

// The same question, without renewing anything.
bool cmReaderStateChanged(const PkcsToken& token);

}  // namespace vornik
