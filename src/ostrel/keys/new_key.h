// Key pairs that are generated or imported as a private-key template describes them.
//
// Without a container index in the template the first empty container is taken, or CKR_DEVICE_MEMORY given.
// CKR_TEMPLATE_INCONSISTENT for a role that cannot own the key; kErrAlreadyExists for the name of another container.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// CKR_ARGUMENTS_BAD for an exponent other than 65537, and for a size that is no curve's.
Status osr_genKeyPair(TOKEN_CONTEXT& token, bool ecc, size_t bits, const ATT_TEMPLATE& privateKey,
                      uint32_t publicExponent, KeyPairHandles& created);

// CKR_ATTRIBUTE_VALUE_INVALID for numbers that the card does not take.
Status osr_importRsaPrvKey(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, EngineHandle& created);
Status osr_importEccPrvKey(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, EngineHandle& created);

// What generation, or else import, would refuse without asking the card. For a caller that must delete a key first.
Status checkNewKey(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, size_t bits, bool generate);

}  // namespace vornik
