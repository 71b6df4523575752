// The session-key slots of the engine's minidriver table. `key` is the handle that the card gave. An unknown name of
// any kind gives kScardInvalidParameter.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

Status osr_md_importSessionKey(TOKEN_CONTEXT& token, const SessionKeyImport& import, uint8_t& key);
Status osr_md_destroyKey(TOKEN_CONTEXT& token, uint8_t key);

// The block length. CKR_BUFFER_TOO_SMALL comes with the `length` needed.
Status osr_md_getKeyProperty(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, MutableBytes out,
                             size_t& length);
// The initial value, or the chaining mode, which becomes CBC whatever `data` says.
Status osr_md_setKeyProperty(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, ByteView data);

// The card has acted by the time that it answers, so `out` takes as much of the answer as fits.
Status osr_md_processEncData(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view function, ByteView data,
                             MutableBytes out, size_t& length);

}  // namespace vornik
