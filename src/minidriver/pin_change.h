// PIN changes and unblocks in the minidriver's terms. All but the last report to the event log. `attempts` is optional,
// and receives the tries that the authenticating role has left after a failure. A `retryCount` of 0 keeps the card's;
// one that the card cannot take gives kScardInvalidParameter.
#pragma once

#include <vornik/cardmod.h>

#include "pkcs11/token/token.h"

namespace vornik {

// kScardInvalidParameter for a new PIN of the wrong length or make-up.
Status cmChangeUserPin(PkcsToken& token, const PinChange& change, DWORD* attempts, DWORD retryCount);
Status cmChangeRolePin(PkcsToken& token, PinId pinId, const PinChange& change, DWORD* attempts, DWORD retryCount);

// These three give kScardChvBlocked on a card without an administrator.
Status cmChangeAdminPin(PkcsToken& token, const PinChange& change, DWORD* attempts);
// Leaves the administrator logged in with the new key.
Status cmChangeAdminKey(PkcsToken& token, ByteView response, ByteView newKey, DWORD* attempts);
// CKR_PIN_INVALID for a new PIN of the wrong length or make-up.
Status cmUnblockUser(PkcsToken& token, ByteView response, ByteView newPin, DWORD* attempts, PinId pinId,
                     DWORD retryCount);

// Leaves both roles logged out.
Status cmUnblockRolePinByPuk(PkcsToken& token, PinId pukPinId, ByteView puk, PinId targetPinId, ByteView newPin,
                             DWORD* attempts, DWORD retryCount);

}  // namespace vornik
