// The engine's operations that make or use a key pair. They check the card's format, the login and the mechanism, and
// tell the user when a key waits for a touch.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

Status osr_genKeyPairRsa(TOKEN_CONTEXT& token, size_t bits, ATT_TEMPLATE& privateKey, uint32_t publicExponent,
                         KeyPairHandles& created);
Status osr_genKeyPairEcc(TOKEN_CONTEXT& token, const char* curveOid, ATT_TEMPLATE& privateKey, KeyPairHandles& created);

Status osr_execECDH(TOKEN_CONTEXT& token, EngineHandle key, const char* curveOid, ByteView peerPoint, MutableBytes out,
                    size_t& length);

// Both give CKR_MECHANISM_PARAM_INVALID for PSS or OAEP parameters that the cards cannot follow, and
// CKR_BUFFER_TOO_SMALL with the length that is needed.
Status osr_signFinal(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, ByteView in, MutableBytes out,
                     size_t& length);
// Only decrypts: CKR_FUNCTION_NOT_SUPPORTED with `encrypt`.
Status osr_cryptFinal(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, bool encrypt, ByteView in,
                      MutableBytes out, size_t& length);

}  // namespace vornik
