#include "ostrel/objects/pin_retries.h"

#include "ostrel/net/net_roles.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/pin_info_data.h"

namespace vornik {
namespace {

// The certification fixes them.
int commonCriteriaLimit(ROLES role) {
  constexpr int kUserLimit = 5;
  constexpr int kSignAndPukLimit = 3;
  if (role == ROLES_PIN_USER) return kUserLimit;
  return role == kSignRole || role == kPukRole ? kSignAndPukLimit : 0;
}

Status osrmd_formatGetRolePINRetries(TOKEN_CONTEXT& token, ROLES role, RetryCount which, int& retries) {
  if (role == ROLES_PIN_ADMIN) return osr_getPinRetriesCount(token, role, which, retries);
  const bool max = which == RetryCount::kMaximum;
  if (max && token.osr.isCC) {
    retries = commonCriteriaLimit(role);
    return kOk;
  }
  PIN_INFO_DATA data;
  TRY(osr_getPinInfoData(token, role, max || token.osr.retryCountCached, data));
  if (!data.has(max ? kPinFieldMaxTries : kPinFieldCounters)) {
    return osr_getPinRetriesCount(token, role, which, retries);
  }
  retries = max ? data.maxTries : data.triesLeft();
  return kOk;
}

// The role whose counter stands for that of the user or the administrator.
Status countedRole(TOKEN_CONTEXT& token, bool admin, ROLES& role) {
  role = admin ? ROLES_PIN_ADMIN : ROLES_PIN_USER;
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetRoleLink(token, role, link));
  if (link.exists() && link.targetDerivation != kDeriveNone) role = link.sourceRole;
  return kOk;
}

Status osrmd_formatGetPINRetries(TOKEN_CONTEXT& token, bool admin, RetryCount which, int& retries) {
  ROLES role = ROLES_NONE;
  TRY(countedRole(token, admin, role));
  retries = osr_formatGetRolePINRetries(token, role, which);
  return kOk;
}

template <class Ask>
int traceRetries(const TraceScope& trace, RetryCount which, Ask ask) {
  const bool max = which == RetryCount::kMaximum;
  trace.flag("max", max);
  return trace.run([&] {
    int retries = 0;
    if (ask(max, retries) != kOk) retries = 0;
    trace.dec("outData", retries);
    return retries;
  });
}

}  // namespace

int osr_formatGetRolePINRetries(TOKEN_CONTEXT& token, ROLES role, RetryCount which) {
  const TraceScope trace(kFeatureModule);
  trace.dec("role", role);
  return traceRetries(trace, which, [&](bool max, int& retries) {
    return token.osr.isNet ? osrnet_formatGetRolePINRetries(token, role, max, retries)
                           : osrmd_formatGetRolePINRetries(token, role, which, retries);
  });
}

int osr_formatGetPINRetries(TOKEN_CONTEXT& token, bool admin, RetryCount which) {
  const TraceScope trace(kFeatureModule);
  trace.flag("admin", admin);
  return traceRetries(trace, which, [&](bool max, int& retries) {
    return token.osr.isNet ? osrnet_formatGetPINRetries(token, admin, max, retries)
                           : osrmd_formatGetPINRetries(token, admin, which, retries);
  });
}

int currentPinRetries(TOKEN_CONTEXT& token, bool admin) {
  if (const int retries = osr_formatGetPINRetries(token, admin, RetryCount::kLeft); retries != 0) return retries;
  forgetRetries(token, admin ? ROLES_PIN_ADMIN : ROLES_PIN_USER);
  return osr_formatGetPINRetries(token, admin, RetryCount::kLeft);
}

}  // namespace vornik
