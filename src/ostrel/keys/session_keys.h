// The session keys of an MD card, under which a server sends it a key pair. They live on the card alone.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

enum SessionKeyProperty : uint8_t {
  kKeyPropertyChainingMode = 2,
  kKeyPropertyValue = 3,  // the initial value
};
inline constexpr uint8_t kChainingModeCbc = 1;

// The number of the secure function "Import Key Pair", and the flag of a padded cryptogram.
inline constexpr uint8_t kFunctionImportKeyPair = 1;
inline constexpr uint8_t kBlockPadding = 1;
// Of what stands in the clear before an enciphered key pair.
inline constexpr size_t kKeyPairHeaderSize = 7;

// `wrappedKey` is enciphered for the container's exchange key; `padding` is a CARD_PADDING_ value. Without one the
// card's shared key is taken. CKR_TOKEN_WRITE_PROTECTED for a wrapped key on a read-only card.
Status osrmd_importSessionKey(TOKEN_CONTEXT& token, uint8_t containerIndex, ByteView wrappedKey, uint8_t padding,
                              uint8_t& sessionKey);
Status osrmd_destroySessionKey(TOKEN_CONTEXT& token, uint8_t sessionKey);

// The block length, which takes no command: every session key is an AES key. CKR_BUFFER_TOO_SMALL, with the `length`.
Status osrmd_getKeyProperty(MutableBytes out, size_t& length);
// CKR_ARGUMENTS_BAD for another property, and for a value that is empty or longer than 254 bytes.
Status osrmd_setKeyProperty(TOKEN_CONTEXT& token, uint8_t sessionKey, uint8_t property, ByteView value);

// `input` is container index, PIN id, key spec and key size, then the enciphered key pair. CKR_ARGUMENTS_BAD for any
// other function or flags than the two above.
Status osrmd_processEncData(TOKEN_CONTEXT& token, uint8_t sessionKey, uint8_t function, uint8_t flags, ByteView input);

}  // namespace vornik
