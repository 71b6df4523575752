/*
 * Reads and writes the per-role PIN records of a card and answers questions about single roles
 * from them. An MD card keeps all records in one file, so changing one role means reading the
 * file, altering it and writing it back, while a .NET card has a property for each role. The
 * public functions choose between the two by `token.osr.isNet`. osr_getPinInfo and osr_getRoleInfo
 * lay the host's cache timeout over the user's record, and the write paths put the card's own
 * cache fields back before anything is sent.
 */
#include "ostrel/roles/pin_info.h"

#include "ostrel/files/md_files.h"
#include "ostrel/net/net_card.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/roles/role_trace.h"
#include "property/property.h"

namespace vornik {
namespace {

using RoleProperty = ByteArray<kRolePropertySize>;

// The flag byte comes before the 12 property bytes, so a record takes 13 bytes in the file.
// readRoleProperty returns a fresh record with `initialized` false, which is why the flag is put
// in afterwards.
ROLE_INFO readRoleRecord(ByteReader& in) {
  const bool initialized = in.u8() != 0;
  ROLE_INFO info = readRoleProperty(in);
  info.initialized = initialized;
  return info;
}

// The status is asked for once, after the last record, and `info` is replaced only when all of
// them were there. Bytes after the records are ignored.
Status parseRolesFile(ByteView file, ROLES_INFO& info) {
  ByteReader in(file);
  ROLES_INFO parsed;
  for (ROLE_INFO& role : parsed.roles) role = readRoleRecord(in);
  TRY(in.status());
  info = parsed;
  return kOk;
}

Status osrmd_getPinInfo(TOKEN_CONTEXT& token, ROLES_INFO& info) {
  Buffer file;
  TRY(osr_READ(token, kPathPinInfo, file));
  return parseRolesFile(file, info);
}

// Lets `change` alter the records, and writes back what differs. Whatever follows them in the file stays.
template <class Change>
Status updateRolesFile(TOKEN_CONTEXT& token, Change change) {
  Buffer file;
  TRY(osr_READ(token, kPathPinInfo, file));
  ROLES_INFO info;
  // A file too short for all the records fails here, before anything is altered, so the writer
  // below has room for each of them.
  TRY(parseRolesFile(file, info));
  change(info);

  // The writer starts at the beginning of the buffer just read, so the records land on their old
  // places.
  ByteWriter out(file);
  for (const ROLE_INFO& role : info.roles) writeRoleProperty(role, out.u8(role.initialized));
  return osrmd_WRITE(token, kPathPinInfo, file);
}

Status osrnet_getPinInfo1(TOKEN_CONTEXT& token, ROLES role, ROLE_INFO& info) {
  RoleProperty property{};
  TRY(osrnet_getCardProperty(token, kNetPropPinInfo, role, Caching::kOn, property));
  // The array has exactly the 12 bytes that readRoleProperty takes, so the reader cannot run short
  // and its status is not asked for.
  ByteReader in(property);
  info = readRoleProperty(in);
  return kOk;
}

Status osrnet_getPinInfo(TOKEN_CONTEXT& token, ROLES_INFO& info) {
  // Collected apart, so that a role that fails halfway leaves the caller's `info` as it was.
  ROLES_INFO read;
  for (const ROLES role : kAllRoles) TRY(osrnet_getPinInfo1(token, role, read.of(role)));
  info = read;
  return kOk;
}

Status writeNetRoleInfo(TOKEN_CONTEXT& token, ROLES role, const ROLE_INFO& info) {
  RoleProperty property{};
  ByteWriter out(property);
  writeRoleProperty(info, out);
  return osrnet_setCardProperty(token, kNetPropPinInfo, role, property);
}

// Starts from the card's property and changes three fields, so the unblocking roles and the cache
// policy go back as they were stored.
Status osrnet_setPinInfo1(TOKEN_CONTEXT& token, ROLES role, const ROLE_INFO& wanted) {
  ROLE_INFO info;
  TRY(osrnet_getPinInfo1(token, role, info));
  info.pin_type = wanted.pin_type;
  info.pin_purpose = wanted.pin_purpose;
  info.pin_flags = wanted.pin_flags;
  return writeNetRoleInfo(token, role, info);
}

// Zero means that the host sets nothing. With 300, the user's record becomes kPinCacheTimed with a
// `cache_info` of 300, whatever the card holds.
void applyPinCacheTimeout(ROLE_INFO& user) {
  if (const int32_t seconds = vkPropGetIntValue(kPropPinCacheTimeout); seconds != 0) {
    user.cache_type = kPinCacheTimed;
    user.cache_info = seconds;
  }
}

// The cache policy that this host's setting put into `wanted` is not for the card.
ROLE_INFO withoutHostPolicy(ROLES role, const ROLE_INFO& stored, ROLE_INFO wanted) {
  // With the setting at 300 and the card at kPinCacheNormal and 0, a user record that was read as
  // timed, 300, is written as normal, 0. Without the setting the caller's cache fields go through.
  if (isCachePolicyFixed(role)) {
    wanted.cache_type = stored.cache_type;
    wanted.cache_info = stored.cache_info;
  }
  return wanted;
}

// The stored record supplies its unblocking roles and perhaps its cache policy before it is
// overwritten, so the assignment has to come last.
void updateRecord(ROLES_INFO& stored, ROLES role, ROLE_INFO wanted) {
  wanted.unblock_roles = stored.of(role).unblock_roles;
  stored.of(role) = withoutHostPolicy(role, stored.of(role), wanted);
}

// ROLES_NONE gives true without a read of the card. When the read fails, `result` is left
// untouched.
template <class Test>
Status testRole(TOKEN_CONTEXT& token, ROLES role, bool& result, Test test) {
  ROLE_INFO info;
  if (role != ROLES_NONE) TRY(osr_getStoredRoleInfo(token, role, info));
  result = role == ROLES_NONE || test(info);
  return kOk;
}

Status osrmd_setPinInitializedFlag(TOKEN_CONTEXT& token, ROLES role, bool isInitialized) {
  return updateRolesFile(token, [&](ROLES_INFO& info) { info.of(role).initialized = isInitialized; });
}

// The property says the opposite of the flag: an initialized PIN writes 0, one still to be changed
// writes 1. Other .NET cards report success with nothing written.
Status osrnet_setPinInitializedFlag(TOKEN_CONTEXT& token, ROLES role, bool isInitialized) {
  if (!isNetService72(token)) return kOk;
  return osrnet_setCardProperty(token, kNetPropMustChangePin, role, ByteArray<1>{!isInitialized});
}

}  // namespace

// Four single bytes and two little-endian words make up the 12 bytes, in this fixed order. Enum
// values are not checked, so one without a name passes through. `uvm` has no bytes here and keeps
// its default.
ROLE_INFO readRoleProperty(ByteReader& in) {
  ROLE_INFO info;
  info.pin_type = static_cast<PIN_TYPES>(in.u8());
  info.pin_purpose = static_cast<PIN_PURPOSES>(in.u8());
  info.unblock_roles = in.u8();
  info.cache_type = static_cast<PIN_CACHE_TYPES>(in.u8());
  info.cache_info = static_cast<int32_t>(in.u32le());
  info.pin_flags = in.u32le();
  return info;
}

// Must mirror readRoleProperty field by field. The cast keeps the bits of a negative `cache_info`:
// -1 goes out as FF FF FF FF and is read back as -1.
void writeRoleProperty(const ROLE_INFO& info, ByteWriter& out) {
  out.u8(info.pin_type).u8(info.pin_purpose).u8(info.unblock_roles).u8(info.cache_type);
  out.u32le(static_cast<uint32_t>(info.cache_info)).u32le(info.pin_flags);
}

// Has to ask the same question as applyPinCacheTimeout, or the host's timeout could end up on the
// card.
bool isCachePolicyFixed(ROLES role) { return role == ROLES_PIN_USER && vkPropGetIntValue(kPropPinCacheTimeout) != 0; }

Status osr_getPinInfo(TOKEN_CONTEXT& token, ROLES_INFO& info) {
  return TraceScope(kRolesModule).run([&] {
    TRY(token.osr.isNet ? osrnet_getPinInfo(token, info) : osrmd_getPinInfo(token, info));
    applyPinCacheTimeout(info.of(ROLES_PIN_USER));
    return kOk;
  });
}

Status osr_getStoredRoleInfo(TOKEN_CONTEXT& token, ROLES role, ROLE_INFO& info) {
  // Comes before either reader, since the role serves as an array index in ROLES_INFO::of.
  if (!isRole(role)) return CKR_USER_TYPE_INVALID;
  return token.osr.isNet ? osrnet_getPinInfo1(token, role, info) : osrmd_getPinInfo1(token, role, info);
}

Status osr_getRoleInfo(TOKEN_CONTEXT& token, ROLES role, ROLE_INFO& info) {
  TRY(osr_getStoredRoleInfo(token, role, info));
  if (role == ROLES_PIN_USER) applyPinCacheTimeout(info);
  return kOk;
}

Status osrmd_getPinInfo1(TOKEN_CONTEXT& token, ROLES role, ROLE_INFO& info) {
  ROLES_INFO all;
  TRY(osrmd_getPinInfo(token, all));
  info = all.of(role);
  return kOk;
}

Status osr_setPinInfo(TOKEN_CONTEXT& token, const ROLES_INFO& info) {
  return TraceScope(kRolesModule).run([&] {
    if (token.osr.isNet) {
      // Each role is a write of its own here, so a failure halfway leaves the earlier roles
      // changed. An MD card gets all its records in one write.
      for (const ROLES role : kAllRoles) {
        if (role != ROLES_PIN_ADMIN) TRY(osrnet_setPinInfo1(token, role, info.of(role)));
      }
      return kOk;
    }
    return updateRolesFile(token, [&](ROLES_INFO& stored) {
      for (const ROLES role : kAllRoles) updateRecord(stored, role, info.of(role));
    });
  });
}

Status osr_setRoleInfo(TOKEN_CONTEXT& token, ROLES role, const ROLE_INFO& info) {
  if (token.osr.isNet) {
    ROLE_INFO stored;
    TRY(osrnet_getPinInfo1(token, role, stored));
    return writeNetRoleInfo(token, role, withoutHostPolicy(role, stored, info));
  }
  // Read without the host's timeout, so the other roles go back just as stored.
  ROLES_INFO all;
  TRY(osrmd_getPinInfo(token, all));
  all.of(role) = info;
  return osr_setPinInfo(token, all);
}

Status osr_isRolePinType(TOKEN_CONTEXT& token, ROLES role, PIN_TYPES type, bool& result) {
  return testRole(token, role, result, [type](const ROLE_INFO& info) { return info.pin_type == type; });
}

Status osr_isRoleWithoutPin(TOKEN_CONTEXT& token, ROLES role, bool& result) {
  return osr_isRolePinType(token, role, kPinTypeNone, result);
}

Status osr_isRoleChallengeResponse(TOKEN_CONTEXT& token, ROLES role, bool& result) {
  return osr_isRolePinType(token, role, kPinTypeChallengeResponse, result);
}

Status osr_isRoleUvm(TOKEN_CONTEXT& token, ROLES role, UserVerification value, bool& result) {
  return testRole(token, role, result, [value](const ROLE_INFO& info) { return info.uvm == value; });
}

Status osr_isRoleUvmBio(TOKEN_CONTEXT& token, ROLES role, bool& result) {
  return testRole(token, role, result, [](const ROLE_INFO& info) {
    return info.uvm == kUvmBio || info.uvm == kUvmPinOrBio || info.uvm == kUvmPinAndBio;
  });
}

// Holds where a PIN alone is enough, so kUvmPinAndBio counts for osr_isRoleUvmBio but not here.
Status osr_isRoleUvmPinAny(TOKEN_CONTEXT& token, ROLES role, bool& result) {
  return testRole(token, role, result,
                  [](const ROLE_INFO& info) { return info.uvm == kUvmPin || info.uvm == kUvmPinOrBio; });
}

Status osr_getPinUnblockRole(TOKEN_CONTEXT& token, ROLES role, RoleSet& unblockRoles) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    ROLE_INFO info;
    TRY(osr_getStoredRoleInfo(token, role, info));
    // Takes out the role's own bit, which is about changing and not unblocking: for role 0x02, a
    // set of 0x06 becomes 0x04.
    unblockRoles = info.unblock_roles & ~role;
    trace.hex("*unblockingRole", unblockRoles);
    return kOk;
  });
}

Status osr_getPinUnblockRole(TOKEN_CONTEXT& token, ROLES role, ROLES& unblockRole) {
  RoleSet roles = 0;
  TRY(osr_getPinUnblockRole(token, role, roles));
  // Role numbers start at 1: a set of 0x18 without the administrator has its lowest bit at
  // position 3, which gives number 4. For an empty set countr_zero returns the full width of the
  // type, a number beyond all the bits.
  unblockRole = (roles & ROLES_PIN_ADMIN) != 0 ? ROLES_PIN_ADMIN : osr_roleFromNumber(std::countr_zero(roles) + 1);
  return kOk;
}

Status osr_isPinInitialized(TOKEN_CONTEXT& token, ROLES role, bool& initialized) {
  if (token.osr.isNet) return osrnet_isPinInitialized(token, role, initialized);
  ROLE_INFO info;
  // ROLES_NONE keeps the default record and so counts as not initialized, without an error.
  if (role != ROLES_NONE) TRY(osr_getStoredRoleInfo(token, role, info));
  initialized = info.initialized;
  return kOk;
}

Status osr_setPinInitializedFlag(TOKEN_CONTEXT& token, ROLES role, bool isInitialized) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("isInitialized", isInitialized);
  return trace.run([&] {
    return token.osr.isNet ? osrnet_setPinInitializedFlag(token, role, isInitialized)
                           : osrmd_setPinInitializedFlag(token, role, isInitialized);
  });
}

}  // namespace vornik
