#include "ostrel/roles/role_ids.h"

#include "ostrel/roles/role_trace.h"
#include "tool/base/assertion.h"

namespace vornik {
namespace {

constexpr size_t kVirtualCardRoles = 2;

constexpr uint8_t kLocalPin = 0x80;
constexpr uint8_t kGlobalPin = 0x10;
constexpr uint8_t kPinNumberMask = 0x0F;

struct RoleNames {
  const char* name;
  const char* onCC = name;
};

// By role index.
constexpr std::array<RoleNames, kMaxRoles> kRoleNames = {{
    {"User"},
    {"Admin"},
    {"Role#3", "Digital Signature"},
    {"Role#4", "PUK"},
    {"Role#5"},
    {"Role#6"},
    {"Role#7"},
}};

ROLES fixedDuty(const TOKEN_CONTEXT& token, ROLES role) {
  if (!token.osr.isCC || !token.osr.isStaticProfile) return ROLES_NONE;
  kTrace.hex("role", role);
  return role;
}

}  // namespace

size_t osr_roleToIndex(ROLES role) {
  if (!isRole(role)) kTrace.hex("role", role).message("Invalid argument");
  coreAssert(isRole(role), kRolesSource, "isRole(role)");
  return std::countr_zero(uint32_t{role});
}

ROLES osr_roleFromIndex(size_t index) {
  coreAssert(index < kMaxRoles, kRolesSource, "index<kMaxRoles");
  return kAllRoles[index];
}

Status requireRole(CK_USER_TYPE userType, ROLES& role) {
  if (osr_roleFromUserType(userType) == ROLES_NONE) return CKR_USER_TYPE_INVALID;
  role = osr_roleFromUserType(userType);
  return kOk;
}

uint8_t osr_getRolePinRef(const TOKEN_CONTEXT& token, ROLES role) {
  const size_t index = osr_roleToIndex(role);
  if (token.osr.isNet) return static_cast<uint8_t>(index);
  const bool global = token.osr.globalPin.value_or(false) && role == ROLES_PIN_USER;
  return static_cast<uint8_t>((index + 1) | (global ? kGlobalPin : kLocalPin));
}

ROLES osr_roleFromPinRef(uint8_t reference) { return osr_roleFromNumber(reference & kPinNumberMask); }

const char* osr_roleName(ROLES role, bool isCC) {
  if (!isRole(role)) return nullptr;
  const RoleNames& names = kRoleNames[osr_roleToIndex(role)];
  return isCC ? names.onCC : names.name;
}

const char* osr_roleLongName(ROLES role, bool isCC) {
  return role == ROLES_PIN_ADMIN ? "Administrator" : osr_roleName(role, isCC);
}

size_t osr_getRoleCount(const TOKEN_CONTEXT& token) { return token.osr.isVirtual ? kVirtualCardRoles : kMaxRoles; }

ROLES osr_getPUKRole(const TOKEN_CONTEXT& token) { return fixedDuty(token, kPukRole); }
ROLES osr_getSignRole(const TOKEN_CONTEXT& token) { return fixedDuty(token, kSignRole); }

}  // namespace vornik
