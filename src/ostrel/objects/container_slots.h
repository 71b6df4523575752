// Taking a container for a new key, giving it to a role, and freeing it again.
#pragma once

#include <optional>

#include "pkcs11/token/token.h"

namespace vornik {

// The first container that is not in use, or none. `recordRole` receives the role that its record still names.
Status osr_getEmptyContainer(TOKEN_CONTEXT& token, ROLES role, std::optional<size_t>& containerIndex,
                             ROLES* recordRole = nullptr);

// Whether the card takes another key: CKR_TOKEN_WRITE_PROTECTED or kErrCardFull.
Status osr_checkCreateContainer(TOKEN_CONTEXT& token, bool isEc);

// For MD cards. CKR_ARGUMENTS_BAD for a container that is not in use; kErrWrongState for the administrator, and for a
// change that the static profile forbids.
Status osr_SetContainerRoleIdentifier(TOKEN_CONTEXT& token, size_t index, ROLES role);

// A public key is no more than its companion files.
Status osr_delPubKey(TOKEN_CONTEXT& token, EngineHandle handle);
// Deletes the key pair, and frees the container with its last key. A .NET card deletes whole containers only.
Status osr_delPrvKey(TOKEN_CONTEXT& token, EngineHandle handle);

}  // namespace vornik
