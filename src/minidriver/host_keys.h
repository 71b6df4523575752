// The session keys of a server-mode context, which CryptoAPI holds. They belong to the token, and a handle that is not
// among them never reaches CryptoAPI. Unless stated, a failure is kScardInvalidParameter or kErrNoMemory.
#pragma once

#include <vornik/cardmod.h>

#include "pkcs11/token/token.h"

namespace vornik {

// Whether `key` is a handle that the card gave. With a card, any other is traced with `complaint`.
bool isCardKey(const PkcsToken& token, CARD_KEY_HANDLE key, const char* complaint);

Status importHostKey(PkcsToken& token, ALG_ID algorithm, ByteView value, CARD_KEY_HANDLE& key);
// The key container goes with its last key.
Status destroyHostKey(PkcsToken& token, CARD_KEY_HANDLE key);

// In bytes. kScardInvalidHandle when the token has keys, but not this one.
Status hostKeyBlockLength(const PkcsToken& token, CARD_KEY_HANDLE key, DWORD& length);
Status setHostKeyCbc(const PkcsToken& token, CARD_KEY_HANDLE key);
// `iv` must fill a block.
Status setHostKeyIv(const PkcsToken& token, CARD_KEY_HANDLE key, ByteView iv);

// With PKCS#5 padding.
Status encryptWithHostKey(const PkcsToken& token, CARD_KEY_HANDLE key, ByteView plain, Buffer& cryptogram);

}  // namespace vornik
