// The engine's operations that change, set or unblock a PIN. A user type that names no role gives
// CKR_USER_TYPE_INVALID.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Both log in with the new PIN afterwards, unless the user is logged in.
Status osr_setUserPin(TOKEN_CONTEXT& token, const PinChange& change, int maxRetries);
Status osr_setRolePin(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const PinChange& change, int maxRetries);

Status osr_setSoPin(TOKEN_CONTEXT& token, const PinChange& change);
// `response` answers the card's last challenge with the old key.
Status osr_setSoKey(TOKEN_CONTEXT& token, ByteView newKey, ByteView response);

// Sets the user's PIN; on a Common Criteria card without links, the sign role's when the PUK role can log in.
Status osr_initPin(TOKEN_CONTEXT& token, const NewPin& newPin, ByteView puk);
Status osr_setMustChangePassword(TOKEN_CONTEXT& token, CK_USER_TYPE userType);

// Whether the administrator can unblock the user by challenge and response.
bool osr_checkUnlockAvailable(TOKEN_CONTEXT& token);
// CKR_FUNCTION_FAILED when not, kErrWrongState when the administrator has no key.
Status osr_unlockGetChallenge(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge);
// Leaves the administrator and the role logged out.
Status osr_unlockComplete(TOKEN_CONTEXT& token, ByteView response, const NewPin& newPin, CK_USER_TYPE userType);

// Finishes an interrupted update of the administrator's link, or of the user's. For the user's, `own.oldPin` is the
// administrator's PIN.
Status osr_repairLinkRole(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const PinChange& own, const PinChange& linked);

}  // namespace vornik
