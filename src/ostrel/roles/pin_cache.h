// What a token remembers of its logins: a flag per role, and the value that can log the role in again.
#pragma once

#include "ostrel/roles/role_ids.h"

namespace vornik {

// As the token's singleLogonMarker.
inline constexpr int kNoLoggedInUser = -1;
inline constexpr int kUserLoggedIn = 1;

bool& loginFlag(TOKEN_CONTEXT& token, ROLES role);
const ProtectedBuffer& cachedRolePin(const TOKEN_CONTEXT& token, ROLES role);

// Replaces the role's value; an empty one only drops it. After a failure nothing is cached for the role.
// CKR_ARGUMENTS_BAD for a session PIN of any role of an MD card but the user.
Status osr_setRolePinCache(TOKEN_CONTEXT& token, ROLES role, bool sessionFlag, bool loggedIn, ByteView value);
Status osr_cacheRolePin(TOKEN_CONTEXT& token, ROLES role, bool loggedIn, ByteView value);
// For a session PIN that has just logged the role in.
Status osr_cacheLoginPin(TOKEN_CONTEXT& token, ROLES role, ByteView sessionPin);

// A wiped copy of the role's value. CKR_USER_NOT_LOGGED_IN when there is none.
Status copyCachedRolePin(const TOKEN_CONTEXT& token, ROLES role, Buffer& value);

void dropCachedRolePin(TOKEN_CONTEXT& token, ROLES role);

// The role's flag, and the token's word for the user or the administrator. A role that was logged in takes the
// contents of the private cache with it.
void markLoggedIn(TOKEN_CONTEXT& token, ROLES role);
void markLoggedOut(TOKEN_CONTEXT& token, ROLES role);

}  // namespace vornik
