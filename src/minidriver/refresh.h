// Brings a token up to date with the card in its reader: engine, serial number, marker, caches and logins.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Whether the token knows a card. It does not after a failed refresh, be it that of another token of the reader: the
// state they share is then half made, and would not know that a PIN needs secure messaging.
bool cmIsBound(const PkcsToken& token);

// cmUpdateTransactionEx, and after a failure once more with force. When that fails too, the next call starts afresh.
Status cmUpdateTransaction(PkcsToken& token);

// Binds an engine to an unbound token, when the reader's state has changed, and with `force`; then opens the
// transactions of both caches. `newMarker` is for a caller that has just written it: the caches go on under it.
Status cmUpdateTransactionEx(PkcsToken& token, bool force, const CardMarker* newMarker);

// In the middle of an operation, after a prompt. kErrCardRemoved when it is another card by now.
Status cmReenterTransaction(PkcsToken& token);

// At the end of an operation. A reset that cut it off has ended every login but leaves the reader's state as it was, so
// this makes the next refresh bind the card anew.
void cmNoticeReset(PkcsToken& token);

// The transactions of both caches, under the token's marker. A cache that fails only misses.
void cmBeginCaches(PkcsToken& token);
void cmEndCaches(PkcsToken& token);

// Nothing happens without an engine.
void cmSyncCardState(PkcsToken& token, SyncDirection direction);

}  // namespace vornik
