// How the tokens of one reader share what is known about its card.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Points the token at its reader's record, which the first token of a reader creates. Needs the per-reader mutex.
Status osr_attachReaderState(TOKEN_CONTEXT& token);

// Copies the shared part of the card's state to that record, or back. The token's logins and PINs stay its own.
Status osr_md_sync(TOKEN_CONTEXT& token, SyncDirection direction);

}  // namespace vornik
