// Session PINs: short-lived values that stand in for a PIN, so that Windows need not keep the PIN itself.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

inline constexpr size_t kMdSessionPinSize = 8;
inline constexpr size_t kNetSessionPinSize = 20;
using SessionPin = SecretBytes<32>;

// With these three a wrong value gives CKR_PIN_INCORRECT, or CKR_PIN_LOCKED when no try is left.
Status osr_genMsSession(TOKEN_CONTEXT& token, ROLES role, ByteView pin, SessionPin& sessionPin);
Status verifySessionPin(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin);
// Only notes the login when the card has the role logged in already.
Status osr_loginSessionPin(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin);

// The bare exchanges. A wrong PIN gives kErrWrongPin on a .NET card.
Status osrnet_generateSessionPinEx(TOKEN_CONTEXT& token, ROLES role, ByteView pin, SessionPin& sessionPin);
Status osr_VerifyMSSession(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin, bool noSM);

// The 3DES key that a .NET card and the host both make from a PIN.
Status deriveNetPinKey(ByteView pin, SecretArray<kAdminKeySize>& key);

}  // namespace vornik
