// The session-key slots of the engine's minidriver table.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

Status osr_md_importSessionKey(TOKEN_CONTEXT& token, const SessionKeyImport& import, uint8_t& key);
Status osr_md_destroyKey(TOKEN_CONTEXT& token, uint8_t key);
Status osr_md_getKeyProperty(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, MutableBytes out,
                             size_t& length);
Status osr_md_setKeyProperty(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, ByteView data);
Status osr_md_processEncData(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view function, ByteView data,
                             MutableBytes out, size_t& length);

}  // namespace vornik
