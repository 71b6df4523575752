// The records that a server enciphers for a card: a login, a PIN change or a key pair. Their words are little-endian,
// and the numbers of a key big-endian.
#pragma once

#include "tool/base/buffer.h"

namespace vornik {

// Turns the caller's CARD_AUTHENTICATE, CARD_CHANGE_AUTHENTICATOR or CARD_IMPORT_KEYPAIR into the card's record.
// kScardInvalidParameter for another version, a length that reaches beyond `input`, and a key that no card takes.
Status buildSecureRecord(uint8_t function, ByteView input, Buffer& record);

// The start of that record which also travels in the clear, so that the card can prepare the container.
ByteView clearHeaderOf(uint8_t function, ByteView record);

}  // namespace vornik
