// What is asked of an MD card once, at its first use.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Fills the card's state with its chip and its applet. What decides the channel is left to osr_decideChannel, but for
// full secure messaging that a cache file says is on.
Status osrLoadTokenConfig(TOKEN_CONTEXT& token);

// Decides, once for the card in the reader, how the channel is opened and whether every command needs it, and then
// checks the card's key (osr_requireTrustedCard). Keeps the file that was selected. kErrKeyNotTrusted, or a failure
// of osr_openSM, for a card that cannot prove itself.
Status osr_decideChannel(TOKEN_CONTEXT& token);
// osr_decideChannel before a PIN goes to the card: a channel that could not be had is kErrPinNeedsChannel, as
// osr_pinChannelResult has it, and a card that cannot prove itself kErrKeyNotTrusted.
Status osr_decideChannelForPin(TOKEN_CONTEXT& token);
// Whether every command goes under secure messaging: believed when a cache file says so, else osr_decideChannel.
Status osr_isFullSM(TOKEN_CONTEXT& token, bool& isFullSM);
// Sets maType, curveBits and the issuer's key from the card's key, its interface and "MutualAuthType".
Status osr_decideMutualAuth(TOKEN_CONTEXT& token);
// Before a PIN goes to the card: the card has shown a key that the issuer's key or "SMKeys" vouches for, since it was
// last bound. kErrKeyNotTrusted otherwise. Nothing for a card that never uses the channel.
Status osr_requireTrustedCard(TOKEN_CONTEXT& token);

// Marks the state of a remote client's virtual card, which never uses secure messaging.
void osr_detectVirtualCard(TOKEN_CONTEXT& token);

// Has the next decision ask the card whether it needs full secure messaging, whatever a cache file says.
void osr_forgetFullSM(TOKEN_CONTEXT& token);

}  // namespace vornik
