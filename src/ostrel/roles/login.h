// Logs a role in, and keeps the token's flags and cached PINs in step with the card.
#pragma once

#include "ostrel/roles/session_pin.h"

namespace vornik {

// One login with a value in the card's own form; an empty one is entered on the PIN pad. Caches nothing typed.
Status osr_authenticateRole(TOKEN_CONTEXT& token, ROLES role, ByteView value);

// A login with a PIN as it was typed, which is then cached. A failure leaves the role, and the one linked to it,
// logged out. A refusal is CKR_PIN_INCORRECT, CKR_PIN_LOCKED, CKR_PIN_EXPIRED or CKR_FUNCTION_CANCELED. A PIN that
// could not go safely gives kErrPinNeedsChannel, and a card that cannot be trusted or used its own failure.
Status osr_LoginRole(TOKEN_CONTEXT& token, ROLES role, ByteView pin);

// Whether a failed login says nothing about the PIN: it never reached the card, or the card could not be used.
bool isLoginWithoutVerdict(Status rv);

struct RoleLogin {
  ROLES role;
  ByteView value;
};

// Tries both roles, so that their counters stay in step, and gives the first failure.
Status osr_autheticateLinkRoles(TOKEN_CONTEXT& token, bool cache, RoleLogin first, RoleLogin second);

// What osr_ensureLoginRole does for a role that is logged out and has no cached PIN.
enum class Ensure {
  kLogin,   // logs it in, with a prompt where one is allowed
  kVerify,  // succeeds, and leaves the refusal to the card
};

// The one way by which an operation gets the role that it needs. A cached PIN that fails is dropped.
Status osr_ensureLoginRole(TOKEN_CONTEXT& token, ROLES role, Ensure mode);

// Verifies the role on the reader's PIN pad. The user of an MD card gets a session PIN out of it, which is cached.
Status loginOnPinPad(TOKEN_CONTEXT& token, ROLES role);
// The same for a session PIN that the caller keeps, which the user of an MD card caches as well.
Status sessionPinFromPinPad(TOKEN_CONTEXT& token, ROLES role, SessionPin& sessionPin);

}  // namespace vornik
