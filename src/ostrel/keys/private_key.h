// Signing, decryption and key agreement with a container's private key. Each logs the key's role in where it can.
#pragma once

#include "ostrel/keys/algorithms.h"
#include "pkcs11/token/token.h"

namespace vornik {

// `swys` is the request to a signing reader, and optional. `in` and `out` may be the same bytes.
// CKR_MECHANISM_INVALID for a mechanism that the card lacks, CKR_BUFFER_TOO_SMALL for a signature that does not fit.
Status osr_Sign(TOKEN_CONTEXT& token, EngineHandle handle, uint32_t mechanism, HashCode hash, ByteView in,
                MutableBytes out, size_t& length, ATT_TEMPLATE* swys = nullptr);

struct KeyOperation {
  EngineHandle handle = 0;
  Padding padding = Padding::kNone;
  HashCode hash = HashCode::kNone;
  ByteView in;
  ATT_TEMPLATE* swys = nullptr;
};

// Signs a hash. MD cards only.
Status osr_PrivateKeySign(TOKEN_CONTEXT& token, const KeyOperation& operation, Buffer& signature);

// The RSA operation on a block of the modulus's length (else CKR_DATA_LEN_RANGE): a decryption, or with `sign` a
// signature. An MD card always removes the padding, so the block of its raw decryption is a rebuilt one.
Status osr_PrivateKeyDecrypt(TOKEN_CONTEXT& token, const KeyOperation& operation, bool sign, Buffer& result);

// ECDH with the peer's X and Y. CKR_ARGUMENTS_BAD for an RSA key, CKR_HOST_MEMORY for a secret that does not fit.
Status osr_constructDHAgreement(TOKEN_CONTEXT& token, EngineHandle handle, ByteView peerPoint, MutableBytes out,
                                size_t& length);

// Logs out a role whose PIN must be asked for at every use, together with the role that is linked to it.
Status osr_checkLogoutAfterUse(TOKEN_CONTEXT& token, EngineHandle handle, ROLES role);

}  // namespace vornik
