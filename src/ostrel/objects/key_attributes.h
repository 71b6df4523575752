// The attributes of key objects. They are worked out from the container's record, its name, its certificate and the
// public key on the card.
#pragma once

#include "pkcs11/object/attribute.h"
#include "pkcs11/token/token.h"

namespace vornik {

// An attribute that an RSA key does not have stays unanswered. CKR_KEY_HANDLE_INVALID when the card's key is not RSA.
Status osr_formatRsaPubKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);
Status osr_formatRsaPrvKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);

// kErrInvalidArgument for an attribute that an elliptic-curve key does not have. CKR_OBJECT_HANDLE_INVALID when the
// card's key is RSA, and on every .NET card.
Status osr_formatEccPubKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);
Status osr_formatECCPrvKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);

}  // namespace vornik
