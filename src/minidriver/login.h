// Logins in the minidriver's terms, and the question that the other operations ask: is this role logged in?
#pragma once

#include <vornik/cardmod.h>

#include "ostrel/roles/session_pin.h"
#include "ostrel/roles/single_sign_on.h"
#include "pkcs11/token/token.h"

namespace vornik {

// kNoUserType, which every operation of the engine refuses, for an id outside 1 to 7.
constexpr CK_USER_TYPE cmPinIdToUserType(PinId pinId) { return osr_roleToUserType(osr_roleFromNumber(pinId)); }

// The highest PIN id of the card.
uint32_t cmGetNumRoles(PkcsToken& token);

// With single logon on, this logs the user in with the client service's PIN.
bool cmUserAuthenticated(PkcsToken& token);
bool cmAdminAuthenticated(PkcsToken& token);
// The same as demands, which give kScardSecurityViolation.
Status requireUser(PkcsToken& token);
Status requireAdmin(PkcsToken& token);
Status requireUserOrAdmin(PkcsToken& token);
// Logs the role in where it can: by single logon, or by asking for its PIN.
bool cmRoleAuthenticated(PkcsToken& token, PinId pinId);
// Only asks.
bool cmIsRoleLoggedIn(PkcsToken& token, PinId pinId);

// Each of these reports to the event log. `attempts` is optional, and receives the tries left after a failure.
Status cmLoginUser(PkcsToken& token, ByteView pin, DWORD* attempts);
Status cmLoginRole(PkcsToken& token, PinId pinId, ByteView pin, DWORD* attempts);
Status cmLoginAdmin(PkcsToken& token, ByteView response, DWORD* attempts);
Status cmGenerateSessionPin(PkcsToken& token, PinId pinId, ByteView pin, SessionPin& sessionPin, DWORD* attempts);
Status cmLoginSessionPin(PkcsToken& token, PinId pinId, ByteView sessionPin, DWORD* attempts);

}  // namespace vornik
