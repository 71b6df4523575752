// Reading and writing the attributes of an object, by the class that its handle names.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Answers the nodes in order, up to the first failure. CKR_OBJECT_HANDLE_INVALID for a handle of no known class.
Status osr_formatReadObject(TOKEN_CONTEXT& token, EngineHandle handle, ATT_TEMPLATE& attributes);

// The card memory that a certificate takes. CKR_FUNCTION_FAILED for any other object.
Status osr_formatGetObjectSize(TOKEN_CONTEXT& token, EngineHandle handle, size_t& size);

// Only the CAPI object, PIN configurations and PIN policies can be written. A node that is refused says why in its
// status.
Status osr_formatWriteObject(TOKEN_CONTEXT& token, EngineHandle handle, ATT_TEMPLATE& attributes);

}  // namespace vornik
