// The properties of a role: what kind of PIN it has, how that may be presented, and what state it is in.

#include "ostrel/net/net_card.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/pin_validity.h"
#include "ostrel/table/property_tables.h"
#include "ostrel/table/role_handlers.h"
#include "ostrel/table/table_trace.h"
#include "pkcs11/token/last_results.h"
#include "pkcs11/token/single_logon.h"
#include "property/property.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr uint8_t kNetPropPinInfoEx = 0x87;
constexpr DWORD kPinInfoFlagsEx = 0x00010001;

// A PIN_SET has a bit for "everyone" below those of the roles.
constexpr PIN_SET toPinSet(uint32_t roles) { return roles << 1; }
constexpr RoleSet toRoleSet(PIN_SET pins) { return static_cast<RoleSet>(pins >> 1); }

bool offersSessionPin(TOKEN_CONTEXT& token, PinId pinId) {
  if (isSingleLogonOn() || vkPropGetIntValue(kPropDisableSessionPin) != 0) return false;
  if (token.osr.isNet) return pinId != ROLE_ADMIN && !osr_ppadHasVerify(token);
  return pinId == ROLE_USER && token.osr.isPlusCard;
}

Status osr_getPropPinStrength(TOKEN_CONTEXT& token, PinId pinId, PropertyOut out) {
  const DWORD sessionPin = offersSessionPin(token, pinId) ? CARD_PIN_STRENGTH_SESSION_PIN : 0;
  return copyOutDword(CARD_PIN_STRENGTH_PLAINTEXT | sessionPin, out);
}

Status refusePinStrength(TOKEN_CONTEXT& /*token*/, PinId /*pinId*/, PropertyOut /*out*/) {
  return kScardUnsupportedFeature;
}

// Whether a PIN is typed or entered on a PIN pad depends on the reader at hand more than on what the card says.
Status effectivePinType(TOKEN_CONTEXT& token, ROLES role, PIN_TYPES& type) {
  if (role == ROLES_PIN_ADMIN || (type != kPinTypeAlphanumeric && type != kPinTypeExternal)) return kOk;
  AuthType authType = 0;
  TRY(osr_howToAuthenticate(token, role, kNoPinAtHand, authType));
  type = isExternalAuth(authType) ? kPinTypeExternal : kPinTypeAlphanumeric;
  return kOk;
}

PIN_SET unblockPermission(const OSR_CARD_STATE& osr, ROLES role, RoleSet unblockRoles) {
  constexpr CardVersion kPukIsFinal = {4, 2, 0, 4};
  if (role == kPukRole && osr.isCC && equalBytes(bytesOf(osr.appVersion), bytesOf(kPukIsFinal))) return PIN_SET_NONE;
  return toPinSet(unblockRoles & ~role);
}

// Fills the caches with what the role's login will ask, since one is likely to follow.
void prepareLogin(TOKEN_CONTEXT& token, ROLES role) {
  bool isPinSM = false;
  osr_isPinInValidPeriod(token, role);
  ignoreStatus(osr_isPinSM(token, role, isPinSM));
}

Status describePin(TOKEN_CONTEXT& token, PinId pinId, PIN_INFO& pin) {
  ROLES role = ROLES_NONE;
  ROLE_INFO info;
  TRY(osr_md_pinIdToRole(pinId, role));
  TRY(osr_getRoleInfo(token, role, info));
  TRY(effectivePinType(token, role, info.pin_type));
  pin = {
      .dwVersion = PIN_INFO_CURRENT_VERSION,
      .PinType = SECRET_TYPE{info.pin_type},
      .PinPurpose = SECRET_PURPOSE{info.pin_purpose},
      .dwChangePermission = toPinSet(info.unblock_roles & role),
      .dwUnblockPermission = unblockPermission(token.osr, role, info.unblock_roles),
      .PinCachePolicy = {PIN_CACHE_POLICY_CURRENT_VERSION, PIN_CACHE_POLICY_TYPE{info.cache_type},
                         static_cast<DWORD>(info.cache_info)},
      .dwFlags = info.pin_flags,
  };

  if (token.osr.isStaticProfile && !cmIsCmckProcess()) {
    prepareLogin(token, role);
    if (role == ROLES_PIN_USER) prepareLogin(token, kSignRole);
  }
  return kOk;
}

Status osr_getPropPinInfo(TOKEN_CONTEXT& token, PinId pinId, PropertyOut out) {
  const TraceScope trace(kTableModule);
  trace.hex("dwFlags", pinId);
  return trace.run([&] {
    PIN_INFO pin{};
    TRY(describePin(token, pinId, pin));
    return osr_md_copyOut(bytesOf(pin), out);
  });
}

Status osr_getPropPinInfoEx(TOKEN_CONTEXT& token, PinId pinId, PropertyOut out) {
  PIN_INFO_EX pin{{}, kPinInfoFlagsEx};
  TRY(describePin(token, pinId, pin));
  return osr_md_copyOut(bytesOf(pin), out);
}

Status applyPinInfo(const PIN_INFO& pin, bool cachePolicyIsFixed, ROLE_INFO& info) {
  const auto cacheType = static_cast<PIN_CACHE_TYPES>(pin.PinCachePolicy.PinCachePolicyType);
  const auto cacheInfo = static_cast<int32_t>(pin.PinCachePolicy.dwPinCachePolicyInfo);
  if (cachePolicyIsFixed && (cacheType != info.cache_type || cacheInfo != info.cache_info)) {
    kTrace.message(
        "Impossible to change pin cache type and pin cache timeout in case of PinCacheTimeout property is set");
    return kScardInvalidParameter;
  }
  info.pin_type = static_cast<PIN_TYPES>(pin.PinType);
  info.pin_purpose = static_cast<PIN_PURPOSES>(pin.PinPurpose);
  info.unblock_roles = toRoleSet(pin.dwChangePermission | pin.dwUnblockPermission);
  info.cache_type = cacheType;
  info.cache_info = cacheInfo;
  info.pin_flags = pin.dwFlags;
  return kOk;
}

Status osr_setProperty_CP_CARD_PIN_INFO(TOKEN_CONTEXT& token, PinId pinId, ByteView data) {
  const TraceScope trace(kTableModule);
  trace.hex("dwFlags", pinId);
  return trace.run([&] {
    ROLES role = ROLES_NONE;
    PIN_INFO pin{};
    ROLE_INFO info;
    TRY(osr_md_pinIdToRole(pinId, role));
    TRY(readValue(data, pin));
    TRY(osr_getRoleInfo(token, role, info));
    TRY(applyPinInfo(pin, isCachePolicyFixed(role), info));
    return osr_setRoleInfo(token, role, info);
  });
}

Status osr_setProperty_CP_CARD_PIN_INFO_EX(TOKEN_CONTEXT& token, PinId pinId, ByteView data) {
  if (!token.osr.isNet || osr_roleFromNumber(pinId) == ROLES_NONE) return kScardInvalidParameter;
  return osrnet_setCardProperty(token, kNetPropPinInfoEx, static_cast<uint8_t>(pinId), data);
}

Status osr_getProperty_CP_CARD_CHANGE_PIN_FIRST(TOKEN_CONTEXT& token, PinId pinId, PropertyOut out) {
  ROLES role = ROLES_NONE;
  TRY(osr_md_pinIdToRole(pinId, role));
  bool mustChange = true;
  if (osr_isPinInValidPeriod(token, role)) TRY(osr_getMustChangePinRole(token, role, mustChange));
  return copyOutDword(mustChange ? TRUE : FALSE, out);
}

Status osr_setProperty_CP_CARD_CHANGE_PIN_FIRST(TOKEN_CONTEXT& token, PinId pinId, ByteView data) {
  ROLES role = ROLES_NONE;
  BOOL mustChange = FALSE;
  TRY(osr_md_pinIdToRole(pinId, role));
  TRY(readValue(data, mustChange));
  return osr_setChangePin(token, role, mustChange != FALSE);
}

Status getTryCounter(TOKEN_CONTEXT& token, PinId pinId, PropertyOut out) {
  int tries = 0;
  TRY(osr_md_getRoleAttemptsRemaining(token, pinId, tries));
  return osr_md_copyOut(bytesOf(tries), out);
}

Status setPinToProcess(TOKEN_CONTEXT& /*token*/, uint32_t /*flags*/, ByteView data) {
  PinId pinId = 0;
  TRY(readValue(atMost(data, sizeof(pinId)), pinId));
  if (pinId > kMaxRoles) return kScardInvalidParameter;
  pinToProcess = pinId;
  return kOk;
}

constexpr CardProperty kTable[] = {
    {CP_CARD_PIN_STRENGTH_VERIFY, osr_getPropPinStrength, nullptr},
    {CP_CARD_PIN_STRENGTH_CHANGE, refusePinStrength, nullptr},
    {CP_CARD_PIN_STRENGTH_UNBLOCK, refusePinStrength, nullptr},
    {CP_CARD_PIN_INFO, osr_getPropPinInfo, osr_setProperty_CP_CARD_PIN_INFO},
    {CP_CARD_PIN_INFO_EX, osr_getPropPinInfoEx, osr_setProperty_CP_CARD_PIN_INFO_EX},
    {CP_CARD_CHANGE_PIN_FIRST, osr_getProperty_CP_CARD_CHANGE_PIN_FIRST, osr_setProperty_CP_CARD_CHANGE_PIN_FIRST},
    {CP_CARD_PIN_TRY_COUNTER, getTryCounter, nullptr},
    {CP_CARD_PIN_TO_PROCESS, nullptr, setPinToProcess},
};

}  // namespace

constinit const PropertyTable kPinProperties = kTable;

}  // namespace vornik
