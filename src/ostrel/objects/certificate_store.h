// Storing a certificate beside its key, or as a root when the card has no such key, and deleting it again.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// kErrInvalidData without a certificate that has a supported key; CKR_ATTRIBUTE_VALUE_INVALID for a private one that is
// not an authority's or has a container; kErrAlreadyExists for a root that is stored already; CKR_DEVICE_MEMORY when no
// index is left for one.
Status osr_createCertificate(TOKEN_CONTEXT& token, const ATT_TEMPLATE& attributes, EngineHandle& handle);

// Deletes what belongs to a certificate file: its companion, and a root's copy in "msroots". The file itself stays.
Status osr_delCertObject(TOKEN_CONTEXT& token, EngineHandle handle);
Status osr_delCACertMDObject(TOKEN_CONTEXT& token, EngineHandle handle);

}  // namespace vornik
