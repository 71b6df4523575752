// The property slots of the engine's minidriver table. Names are compared exactly; an unknown one, and data of the
// wrong size, give kScardInvalidParameter.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// kScardInsufficientBuffer comes with the `length` needed.
Status osr_md_getProperty(TOKEN_CONTEXT& token, std::wstring_view name, uint32_t flags, MutableBytes out,
                          size_t& length);
Status osr_md_setProperty(TOKEN_CONTEXT& token, std::wstring_view name, uint32_t flags, ByteView data);

// kScardNoKeyContainer for a container that is not in use, kScardInvalidParameter for one that the card has not.
Status osr_md_getContainerProperty(TOKEN_CONTEXT& token, uint8_t index, std::wstring_view name, MutableBytes out,
                                   size_t& length);
Status osr_md_setContainerProperty(TOKEN_CONTEXT& token, uint8_t index, std::wstring_view name, ByteView data);

}  // namespace vornik
