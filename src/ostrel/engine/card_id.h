// The card's identifier, "cardid", and the serial number that is made from it.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

struct ATT_NODE;

using CardId = ByteArray<16>;

// The identifier that the card was issued with. CKR_DEVICE_ERROR for a card that waits for its activation PIN.
Status osr_readSN(TOKEN_CONTEXT& token, CardId& id);
// 16 hexadecimal digits.
Status osr_getSN(TOKEN_CONTEXT& token, CardSerial& serial);

// From applet 4.4 on, an MD card can be given a new identifier beside the issued one.
bool osr_hasNewCardId(const OSR_SHARED_STATE& osr);
// The present identifier of an MD card.
Status osr_readCardIdFile(TOKEN_CONTEXT& token, Buffer& id);
// Creates the new identifier's file like the issued one's when the card has none yet.
Status osr_writeNewCardIdFile(TOKEN_CONTEXT& token, const CardId& id);

// Answers `attribute` with the present identifier of either kind of card; a failure goes into its status too.
Status osr_GetCardId(TOKEN_CONTEXT& token, ATT_NODE& attribute);

}  // namespace vornik
