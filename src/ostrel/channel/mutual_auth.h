// Opens and closes the secure-messaging channel. Host and card prove their keys to each other and agree on new ones.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Whether the card can have a channel at all: not the virtual card, nor one whose mutual authentication is off.
bool osr_offersChannel(const OSR_SHARED_STATE& osr);

// Does nothing when the channel is open or the card needs none. A failure leaves it closed: kErrKeyNotTrusted for a
// card whose key nobody vouches for, kErrInvalidData or CKR_SIGNATURE_INVALID for one that cannot prove it, and
// CKR_DEVICE_ERROR for a wrong MAC.
Status osr_openSM(TOKEN_CONTEXT& token);
// Drops whatever is left of the channel, looks the card's key up again, and opens a new one.
Status osr_reopenSM(TOKEN_CONTEXT& token);

// Leaves the channel of a card in full secure messaging open.
void osr_closeSM(TOKEN_CONTEXT& token);
void osr_closeSM_BIN(TOKEN_CONTEXT& token);

// The length of the session keys that an applet of this version derives.
MutualAuthType osr_mutualAuthTypeOf(const OSR_SHARED_STATE& osr);
// Sets maType, curveBits and the issuer's key from the size of the card's key.
Status osr_getEccMAKeys(TOKEN_CONTEXT& token);

}  // namespace vornik
