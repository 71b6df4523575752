#include "ostrel/roles/reference_data.h"

#include "ostrel/roles/login.h"
#include "ostrel/roles/md_reference_data.h"
#include "ostrel/roles/net_reference_data.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

Status osr_changeUserPin(TOKEN_CONTEXT& token, ROLES role, const PinChange& values, int maxRetries) {
  const Status rv = token.osr.isNet ? osrnet_changeReferenceData_changePin_user(token, role, values, maxRetries)
                                    : osrmd_changeReferenceData_changePin_user(token, role, values, maxRetries);
  return rv == kErrWrongPin ? CKR_PIN_INCORRECT : rv;
}

Status osr_unblockByAdmin(TOKEN_CONTEXT& token, ROLES role, const PinChange& values, int maxRetries) {
  if (token.osr.isNet) return osrnet_changeReferenceData_unblock_user_by_admin(token, role, values, maxRetries);
  return osrmd_changeReferenceData_unblock_user_by_admin(token, role, values.newPin, maxRetries);
}

// The administrator may give a role a PIN that it has had before. A card that does not let the history be switched off
// is asked all the same.
Status unblockWithoutHistory(TOKEN_CONTEXT& token, ROLES role, const PinChange& values, int maxRetries) {
  PIN_POLICY policy;
  if (osr_getPinPolicy(token, role, policy) != kOk || policy.historyNb == 0) {
    return osr_unblockByAdmin(token, role, values, maxRetries);
  }
  PIN_POLICY relaxed = policy;
  relaxed.historyNb = 0;
  const Status relaxing = osr_setPinPolicy(token, role, relaxed);
  const Status rv = osr_unblockByAdmin(token, role, values, maxRetries);
  const Status restoring = osr_setPinPolicy(token, role, policy);
  return firstFailure(rv, relaxing == kOk ? restoring : kOk);
}

Status setTryLimit(TOKEN_CONTEXT& token, ROLES role, int maxRetries) {
  PIN_INFO_DATA data;
  data.fieldsPresent = kPinFieldCounters;
  data.counters.back() = static_cast<uint8_t>(maxRetries);
  return osr_setPinInfoData(token, role, data);
}

Status unblockByAdmin(TOKEN_CONTEXT& token, ROLES role, const PinChange& values, int maxRetries) {
  if (role == ROLES_PIN_ADMIN) return kErrWrongState;
  TRY(unblockWithoutHistory(token, role, values, maxRetries));
  const bool hasLimitToSet = token.osr.isPlusCard && !token.osr.isStaticProfile && maxRetries != kKeepRetryCount;
  return hasLimitToSet ? setTryLimit(token, role, maxRetries) : kOk;
}

Status dispatch(TOKEN_CONTEXT& token, PinOperation operation, ROLES role, const PinChange& values, int maxRetries) {
  if (operation == PinOperation::kUnblockByAdmin) return unblockByAdmin(token, role, values, maxRetries);
  if (operation == PinOperation::kUnblockByPuk) {
    return token.osr.isNet ? kErrNotSupported
                           : osr_changeReferenceData_unblock_user_by_PUK(token, role, values, maxRetries);
  }
  if (role != ROLES_PIN_ADMIN) return osr_changeUserPin(token, role, values, maxRetries);
  if (!values.oldPin.empty()) TRY(osr_authenticateRole(token, role, values.oldPin));
  return osr_changeAdminKey(token, values, maxRetries);
}

}  // namespace

Status osr_changeReferenceData(TOKEN_CONTEXT& token, PinOperation operation, ROLES role, const PinChange& values,
                               int maxRetries) {
  const TraceScope trace(kRolesModule);
  trace.dec("pinOperation", operation).hex("role", role).dec("maxRetries", maxRetries);
  trace.secret("oldPin", values.oldPin).secret("newPin", values.newPin);
  return trace.run([&] {
    if (values.newPin.empty()) return CKR_ARGUMENTS_BAD;
    // Even a change that is reported as failed may have been made, and the old value would then cost a try.
    dropCachedRolePin(token, role);
    if (token.osr.isVirtual && role == ROLES_PIN_USER) token.osr.reader->virtualPin.reset();
    const Status rv = dispatch(token, operation, role, values, maxRetries);
    forgetRetries(token, role);
    return rv;
  });
}

Status osr_changeAdminKey(TOKEN_CONTEXT& token, const PinChange& keys, int maxRetries) {
  if (keys.newPin.size() != kAdminKeySize) return CKR_ARGUMENTS_BAD;
  dropCachedRolePin(token, ROLES_PIN_ADMIN);
  const Status rv = token.osr.isNet ? osrnet_changeReferenceData_changePin_admin(token, keys, maxRetries)
                                    : osrmd_changeReferenceData_changePin_admin(token, keys.newPin, maxRetries);
  forgetRetries(token, ROLES_PIN_ADMIN);
  return rv;
}

}  // namespace vornik
