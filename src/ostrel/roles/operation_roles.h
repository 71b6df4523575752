// Which roles must be logged in before a key pair is made.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

inline constexpr uint32_t kOperationCreateKey = 32;
inline constexpr uint32_t kOperationGenerateKeyPair = 128;
inline constexpr uint32_t kOperationImportKey = 256;

// kErrWrongState for another operation; CKR_TEMPLATE_INCONSISTENT or CKR_ATTRIBUTE_VALUE_INVALID for a key that the
// card cannot give to the role that the template names.
Status osr_getOperationLoginRole(TOKEN_CONTEXT& token, uint32_t operation, const ATT_TEMPLATE& privateKey,
                                 const ATT_TEMPLATE* publicKey, Vector<CK_USER_TYPE>& roles);

}  // namespace vornik
