// The role and login slots of the engine's minidriver table. A PIN id outside 1 to 7 gives kScardInvalidParameter.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// For a role that the card names: CKR_DEVICE_ERROR when it is none.
Status osr_md_roleToPinId(uint32_t role, PinId& pinId);
// For a PIN id that the caller names.
Status osr_md_pinIdToRole(PinId pinId, ROLES& role);

Status osr_md_getNumRoles(TOKEN_CONTEXT& token, uint32_t& count);
Status osr_md_getRoleAttemptsRemaining(TOKEN_CONTEXT& token, PinId pinId, int& tries);
Status osr_md_supportChangeRetryCount(TOKEN_CONTEXT& token, PinId pinId, uint32_t retryCount, bool& support);

// Without a PIN, the person is asked for one if `prompt` is set or the role uses the PIN pad.
Status osr_md_loginPin(PkcsToken& token, PinId pinId, ByteView pin, bool prompt);

// A refusal is kScardWrongChv or kScardChvBlocked. On an MD card only the user has session PINs.
Status osr_md_generateSessionPin(TOKEN_CONTEXT& token, PinId pinId, ByteView pin, MutableBytes out, size_t& length);
Status osr_md_loginSessionPin(TOKEN_CONTEXT& token, PinId pinId, ByteView sessionPin);

}  // namespace vornik
