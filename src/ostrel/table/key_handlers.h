// The key and container slots of the engine's minidriver table.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// kScardNoKeyContainer when that half of the container is empty. `pinId` is optional.
Status osr_md_getKeyHandle(TOKEN_CONTEXT& token, uint8_t index, bool signature, EngineHandle& handle, PinId* pinId);

// The handle of a container that is not in use. No object has it.
inline constexpr EngineHandle kNoCertHandle = 0xFFFFFFFF;
Status osr_md_getCertHandle(TOKEN_CONTEXT& token, uint8_t index, bool signature, EngineHandle& handle);

Status osr_md_getFreeSpace(TOKEN_CONTEXT& token, FreeSpace& space);

// The PIN that was asked for, unless a static profile would give the key to another.
Status osr_md_getNeededLoginPin(TOKEN_CONTEXT& token, const NewKeyRequest& request, PinId& needed);

Status osr_md_supportAlgId(TOKEN_CONTEXT& token, uint32_t algId, bool& support);

}  // namespace vornik
