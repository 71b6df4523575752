// The engine's login and logout operations. A user type that names no role gives CKR_USER_TYPE_INVALID.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// The guard of the operations that change the card or use a PIN: the card's profile is sound, and no update of the
// administrator's link was interrupted (CKR_DEVICE_ERROR).
Status osr_checkValidFormatInternal(TOKEN_CONTEXT& token);

// The role that the "So" operations mean: the administrator or, with "MultiSlotSupport", whoever unblocks the user.
Status getSoRole(TOKEN_CONTEXT& token, ROLES& role);

Status osr_loginRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, ByteView pin);
Status osr_loginUser(TOKEN_CONTEXT& token, ByteView pin);
// With the administrator key, or a PIN that stands for it.
Status osr_loginSo(TOKEN_CONTEXT& token, ByteView pin);
// With the response to the card's last challenge.
Status osr_loginSoKey(TOKEN_CONTEXT& token, ByteView response);

// The user is never asked for a PIN here; the administrator may be.
Status osr_ensureUserLogin(TOKEN_CONTEXT& token);
Status osr_ensureSoLogin(TOKEN_CONTEXT& token);

// `userType` may be kAllUsers. A linked role goes with its partner. The token forgets the login even when this fails.
Status osr_logout(TOKEN_CONTEXT& token, CK_USER_TYPE userType);

Status osr_getLoginStateRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, LoginState& state);
Status osr_checkLoginState(TOKEN_CONTEXT& token, bool* user, bool* admin);

// Logs in the role that owns a private key.
Status osr_Rsa2ndAuthLogin(TOKEN_CONTEXT& token, EngineHandle key, ByteView pin);
Status osr_Rsa2ndAuthLogout(TOKEN_CONTEXT& token);

}  // namespace vornik
