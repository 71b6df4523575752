// Logs roles out.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// Logs out on the card those of `roles` that this token logged in, and the administrator in any case. Their cached
// PINs stay. Stops at the first failure.
Status osr_unauthenticateRole(TOKEN_CONTEXT& token, RoleSet roles);

// For osr_LogoutRole: whoever is logged in.
inline constexpr RoleSet kEveryRole = 0xFF;

// Logs out, and forgets the roles' PINs and whatever was read with their rights, even when the card failed.
// CKR_USER_NOT_LOGGED_IN when kEveryRole finds nobody.
Status osr_LogoutRole(TOKEN_CONTEXT& token, RoleSet roles);

// Ends a login that failed, or whose outcome the card's answer left unknown: the role is logged out on the card
// whatever this token believed, since the card may have taken the PIN all the same, and its cached value is dropped.
// Gives `rv`, and does nothing for kOk.
Status osr_endFailedLogin(TOKEN_CONTEXT& token, ROLES role, Status rv);

// The half of that which needs no card.
void forgetLogins(TOKEN_CONTEXT& token, RoleSet roles);

}  // namespace vornik
