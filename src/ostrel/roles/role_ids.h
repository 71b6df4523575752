// The names and numbers of a role: its bit, its index, its PIN id, its user type and its reference on the card.
#pragma once

#include <array>
#include <bit>
#include <span>

#include "pkcs11/token/token.h"

namespace vornik {

// By role index.
inline constexpr std::array<ROLES, kMaxRoles> kAllRoles = {ROLES_PIN_USER, ROLES_PIN_ADMIN, ROLES_PIN_3, ROLES_PIN_4,
                                                           ROLES_PIN_5,    ROLES_PIN_6,     ROLES_PIN_7};

// The fixed duties on a Common Criteria card.
inline constexpr ROLES kSignRole = ROLES_PIN_3;
inline constexpr ROLES kPukRole = ROLES_PIN_4;

inline constexpr CK_USER_TYPE kNoUserType = 0xFFFFFFFF;

// Whether `bits` is exactly one role.
constexpr bool isRole(uint32_t bits) { return std::has_single_bit(bits) && bits <= ROLES_PIN_7; }
// For a value from a card or a cache: ROLES_NONE unless it is exactly one role.
constexpr ROLES roleFromBits(uint32_t bits) { return isRole(bits) ? static_cast<ROLES>(bits) : ROLES_NONE; }

// The number is the minidriver's PIN id. -1, and ROLES_NONE, for anything else.
constexpr int osr_roleToNumber(uint32_t role) { return isRole(role) ? std::countr_zero(role) + 1 : -1; }
constexpr ROLES osr_roleFromNumber(uint32_t number) {
  return number >= 1 && number <= kMaxRoles ? kAllRoles[number - 1] : ROLES_NONE;
}

// Only for a role or an index that has been checked: anything else is a fatal assertion.
size_t osr_roleToIndex(ROLES role);
ROLES osr_roleFromIndex(size_t index);

// kNoUserType, -1 and ROLES_NONE for what has no counterpart.
constexpr CK_USER_TYPE osr_roleIndexToUserType(size_t index) {
  if (index >= kMaxRoles) return kNoUserType;
  if (kAllRoles[index] == ROLES_PIN_USER) return CKU_USER;
  if (kAllRoles[index] == ROLES_PIN_ADMIN) return CKU_SO;
  return CKU_VENDOR_DEFINED | static_cast<uint32_t>(index);
}
constexpr CK_USER_TYPE osr_roleToUserType(uint32_t role) {
  return isRole(role) ? osr_roleIndexToUserType(std::countr_zero(role)) : kNoUserType;
}
constexpr int osr_userTypeToRoleIndex(CK_USER_TYPE userType) {
  for (size_t index = 0; index < kMaxRoles; ++index) {
    if (osr_roleIndexToUserType(index) == userType) return static_cast<int>(index);
  }
  return -1;
}
constexpr ROLES osr_roleFromUserType(CK_USER_TYPE userType) {
  return osr_roleFromNumber(osr_userTypeToRoleIndex(userType) + 1);
}

// For a user type from a caller: CKR_USER_TYPE_INVALID when it names no role.
Status requireRole(CK_USER_TYPE userType, ROLES& role);

// The byte that names the role's PIN in a command, and back: ROLES_NONE for a reference that names no role. For the
// user's PIN the command's maker first has osr_learnPinRef learn whether it is the card's global one.
uint8_t osr_getRolePinRef(const TOKEN_CONTEXT& token, ROLES role);
ROLES osr_roleFromPinRef(uint8_t reference);

// Null for anything but a role.
const char* osr_roleName(ROLES role, bool isCC);
const char* osr_roleLongName(ROLES role, bool isCC);

// A virtual card has the user and the administrator alone.
size_t osr_getRoleCount(const TOKEN_CONTEXT& token);
inline std::span<const ROLES> rolesOfCard(const TOKEN_CONTEXT& token) {
  return std::span(kAllRoles).first(osr_getRoleCount(token));
}

// ROLES_NONE unless the card is a Common Criteria card with the static profile.
ROLES osr_getPUKRole(const TOKEN_CONTEXT& token);
ROLES osr_getSignRole(const TOKEN_CONTEXT& token);

}  // namespace vornik
