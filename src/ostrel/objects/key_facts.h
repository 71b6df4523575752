// What the engine works out about a container's key, for the attributes of key objects and for other callers.
#pragma once

#include "ostrel/keys/key_id.h"
#include "pkcs11/object/attribute.h"
#include "pkcs11/token/token.h"

namespace vornik {

// The modulus, or the point 04 X Y. kErrNotFound when the card has none.
Status readPublicKey(TOKEN_CONTEXT& token, const CardKey& key, Buffer& publicKey);

// Whether the card generated the key. Cached. CKR_KEY_HANDLE_INVALID for a container that is not in use.
Status osr_isKeyGenerated(TOKEN_CONTEXT& token, EngineHandle handle, uint8_t keyId, bool& isKeyGen);

// Whether it is the qualified-signature key of a Common Criteria card. kErrInvalidArgument for a handle that is neither
// a key's nor a container certificate's.
Status osr_isCCKey(TOKEN_CONTEXT& token, EngineHandle handle, bool& isCC);

// Answers with the user type that logs in for the key: the user, when the key's role is linked to the user's PIN.
Status osr_getKeyRoleID(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);

// Answer with the container's name in the ANSI code page. The second gives CKR_FUNCTION_FAILED for one that is not in
// use.
Status answerContainerName(TOKEN_CONTEXT& token, size_t containerIndex, ATT_NODE& node);
Status osr_getContainerNameFull(TOKEN_CONTEXT& token, size_t containerIndex, ATT_NODE& node);

}  // namespace vornik
