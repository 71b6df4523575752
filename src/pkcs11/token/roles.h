// Who can log in to a card, in the engine's terms and in the token core's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornik {

// One bit per role. The role's index is its bit number; the minidriver's PIN id is one more.
enum ROLES : uint8_t {
  ROLES_NONE = 0,
  ROLES_PIN_USER = 1 << 0,
  ROLES_PIN_ADMIN = 1 << 1,
  ROLES_PIN_3 = 1 << 2,
  ROLES_PIN_4 = 1 << 3,
  ROLES_PIN_5 = 1 << 4,
  ROLES_PIN_6 = 1 << 5,
  ROLES_PIN_7 = 1 << 6,
};
using RoleSet = uint8_t;  // the OR of ROLES
inline constexpr size_t kMaxRoles = 7;

// Roles 3 to 7 are CKU_VENDOR_DEFINED | index.
using CK_USER_TYPE = uint32_t;
inline constexpr CK_USER_TYPE CKU_SO = 0;
inline constexpr CK_USER_TYPE CKU_USER = 1;
inline constexpr CK_USER_TYPE CKU_VENDOR_DEFINED = 0x80000000;
inline constexpr CK_USER_TYPE kAllUsers = 0xFFFFFFFF;

enum class LoginState {
  kLoggedOut = 0,
  kLoggedIn = 1,
  kPinCached = 2,  // can log in without asking
};

// As the maximum retry count of a PIN change or an unblock: keep the card's.
inline constexpr int kKeepRetryCount = -1;

// The administrator logs in by challenge and response with a 3DES key.
inline constexpr size_t kAdminKeySize = 24;
inline constexpr size_t kChallengeSize = 8;

}  // namespace vornik
