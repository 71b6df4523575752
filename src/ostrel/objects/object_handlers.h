// The engine's operations that find, make, change and delete objects.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

Status osr_findObjects(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, ValueList& found);

// Stores a certificate or imports a private key; CKR_TEMPLATE_INCONSISTENT for anything else. This and the deletion
// give CKR_TOKEN_WRITE_PROTECTED on a read-only card.
Status osr_createObject(TOKEN_CONTEXT& token, ATT_TEMPLATE& attributes, EngineHandle& created);
Status osr_writeObject(TOKEN_CONTEXT& token, EngineHandle handle, ATT_TEMPLATE& attributes);
// The file of a container's certificate is left for the caller to delete.
Status osr_destroyObject(TOKEN_CONTEXT& token, EngineHandle handle);

}  // namespace vornik
