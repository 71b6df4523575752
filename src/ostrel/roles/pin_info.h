// What kind of PIN each role has, who may change or unblock it, and how long Windows may keep it.
#pragma once

#include "ostrel/roles/role_ids.h"
#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {

// These three have the values of the minidriver interface. A card may hold others.
enum PIN_TYPES : uint8_t {
  kPinTypeAlphanumeric = 0,
  kPinTypeExternal = 1,  // entered on a PIN pad
  kPinTypeChallengeResponse = 2,
  kPinTypeNone = 3,
};

enum PIN_PURPOSES : uint8_t {
  kPinPurposeSignature = 0,
  kPinPurposeAuthentication = 1,
  kPinPurposeEncryption = 2,
  kPinPurposeNonRepudiation = 3,
  kPinPurposeAdministrator = 4,
  kPinPurposePrimary = 5,
  kPinPurposeUnblockOnly = 6,
};

enum PIN_CACHE_TYPES : uint8_t {
  kPinCacheNormal = 0,
  kPinCacheTimed = 1,
  kPinCacheNone = 2,
  kPinCacheAlwaysPrompt = 3,
};

inline constexpr uint32_t kPinFlagPinPadOnly = 0x01000000;  // an external PIN may not be typed on the host
inline constexpr uint32_t kPinFlagHostOnly = 0x02000000;    // an alphanumeric PIN stays off the PIN pad

// How the card's holder is verified.
enum UserVerification : uint16_t {
  kUvmPin = 1,
  kUvmBio = 2,
  kUvmPinOrBio = 3,
  kUvmPinAndBio = 4,
};

struct ROLE_INFO {
  bool initialized = false;  // always false on a .NET card, see osr_isPinInitialized
  PIN_TYPES pin_type = kPinTypeAlphanumeric;
  PIN_PURPOSES pin_purpose = kPinPurposeSignature;
  RoleSet unblock_roles = 0;  // the role's own bit says that it may change its PIN
  PIN_CACHE_TYPES cache_type = kPinCacheNormal;
  int32_t cache_info = 0;  // seconds, for kPinCacheTimed
  uint32_t pin_flags = 0;
  UserVerification uvm = kUvmPin;
};

struct ROLES_INFO {
  std::array<ROLE_INFO, kMaxRoles> roles;

  ROLE_INFO& of(ROLES role) { return roles[osr_roleToIndex(role)]; }
  const ROLE_INFO& of(ROLES role) const { return roles[osr_roleToIndex(role)]; }
};

// A .NET card's property for one role. A record of an MD card's file is `initialized` followed by the same bytes.
inline constexpr size_t kRolePropertySize = 12;

ROLE_INFO readRoleProperty(ByteReader& in);
void writeRoleProperty(const ROLE_INFO& info, ByteWriter& out);

// The setting "PinCacheTimeout" overrides the user's cache policy in what is read here, and is never written back.
bool isCachePolicyFixed(ROLES role);

// All roles. kErrInvalidData for a short file.
Status osr_getPinInfo(TOKEN_CONTEXT& token, ROLES_INFO& info);
// One role of that. CKR_USER_TYPE_INVALID for anything but a role.
Status osr_getRoleInfo(TOKEN_CONTEXT& token, ROLES role, ROLE_INFO& info);
// As the card has it. It differs only in the cache policy, and spares a look at the registry.
Status osr_getStoredRoleInfo(TOKEN_CONTEXT& token, ROLES role, ROLE_INFO& info);
// One role as an MD card's file has it.
Status osrmd_getPinInfo1(TOKEN_CONTEXT& token, ROLES role, ROLE_INFO& info);

// The card keeps its own `unblock_roles`. A .NET card takes the type, purpose and flags of all but the administrator.
Status osr_setPinInfo(TOKEN_CONTEXT& token, const ROLES_INFO& info);
// One role, of which a .NET card takes every field.
Status osr_setRoleInfo(TOKEN_CONTEXT& token, ROLES role, const ROLE_INFO& info);

// ROLES_NONE has every one of these properties.
Status osr_isRolePinType(TOKEN_CONTEXT& token, ROLES role, PIN_TYPES type, bool& result);
Status osr_isRoleWithoutPin(TOKEN_CONTEXT& token, ROLES role, bool& result);
Status osr_isRoleChallengeResponse(TOKEN_CONTEXT& token, ROLES role, bool& result);
Status osr_isRoleUvm(TOKEN_CONTEXT& token, ROLES role, UserVerification value, bool& result);
Status osr_isRoleUvmBio(TOKEN_CONTEXT& token, ROLES role, bool& result);
Status osr_isRoleUvmPinAny(TOKEN_CONTEXT& token, ROLES role, bool& result);

// The other roles that may unblock the role's PIN, as the card names them: possibly none, or several.
Status osr_getPinUnblockRole(TOKEN_CONTEXT& token, ROLES role, RoleSet& unblockRoles);
// The one of those that is asked to: the administrator if it is among them, else the first. ROLES_NONE without any.
Status osr_getPinUnblockRole(TOKEN_CONTEXT& token, ROLES role, ROLES& unblockRole);

// Whether the role's PIN has been set on the card.
Status osr_isPinInitialized(TOKEN_CONTEXT& token, ROLES role, bool& initialized);
// Of the .NET cards, only those of version 7.2 keep the flag.
Status osr_setPinInitializedFlag(TOKEN_CONTEXT& token, ROLES role, bool isInitialized);

}  // namespace vornik
