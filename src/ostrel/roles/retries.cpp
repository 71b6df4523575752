#include "ostrel/roles/retries.h"

#include "ostrel/engine/card_queries.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/objects/pin_retries.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/role_trace.h"
#include "tool/base/assertion.h"
#include "tool/pcsc/status_words.h"
#include "tool/pcsc/tlv.h"

namespace vornik {
namespace {

constexpr uint16_t kTagAdminCounters = 0xDFA5;
constexpr uint16_t kTagAdminTriesLeft = 0xDF3E;

constexpr uint16_t kSwFailedWithoutCount = 0x6300;

CacheKey adminCounterKey(RetryCount which) {
  return {"retryCount_2_%c_data", which == RetryCount::kMaximum ? 'T' : 'F'};
}

std::optional<int> cachedCounter(TOKEN_CACHE& cache, const CacheKey& key) {
  const std::optional<uint32_t> value = cacheGetU32(cache, key);
  if (value && (*value <= UINT8_MAX || static_cast<int>(*value) == kUnknownRetries)) return static_cast<int>(*value);
  cacheClear(cache, key);
  return std::nullopt;
}

Status readAdminCounter(TOKEN_CONTEXT& token, RetryCount which, int& retries) {
  APDU apdu = osr_command(token, kInsGetData, sw1(kTagAdminCounters), sw2(kTagAdminCounters), kLeMax);
  TRY(osr_apduSend(token, kSmCase2, apdu));

  const uint16_t tag = which == RetryCount::kMaximum ? kTagAdminMaxTries : kTagAdminTriesLeft;
  ByteView value;
  const Status rv = apduFindTag(apdu.answer(), TlvScope::kTopLevel, tag, value);
  if (rv == kErrNotFound && token.osr.isCCplus) {
    retries = kUnknownRetries;
    return kOk;
  }
  TRY(rv);
  if (value.size() != 1) return kErrInvalidData;
  retries = value.front();
  return kOk;
}

Status queryAdminTriesLeft(TOKEN_CONTEXT& token, int& retries) {
  return allowStatus(kErrPinBlocked, osr_VerifyResponseGetRetry(token, {}, &retries));
}

Status exchangeResponse(TOKEN_CONTEXT& token, ByteView response, uint16_t& status) {
  APDU apdu = adminKeyCommand(token, kVerifyPin, response);
  const SmFlags smFlags = kSmNoRecovery | (response.empty() ? kSmCase1 : kSmCase3);
  const Status rv = osr_apduSendEx(token, smFlags, StatusWord::kKeep, apdu);
  if (!response.empty()) forgetRetries(token, ROLES_PIN_ADMIN);
  TRY(rv);

  // Zeros are what logs the administrator out, and some cards answer them with 9000.
  status = !response.empty() && allBytesAre(response, 0) ? kSwSecurityNotSatisfied : apdu.status;
  if (status == kSwFailedWithoutCount && token.osr.isPlusCard && !token.osr.isCCplus) {
    int left = 0;
    TRY(osr_getAdminRetryCounterPlusCard(token, RetryCount::kLeft, left));
    status = static_cast<uint16_t>(kSwTriesLeft | swTriesLeft(static_cast<uint16_t>(left)));
  }
  return kOk;
}

Status responseResult(TOKEN_CONTEXT& token, uint16_t status, bool isQuery, int& retries) {
  if (swIsBlocked(status)) {
    retries = 0;
    return refuse(kErrPinBlocked, "SET retry count to zero");
  }
  if (swIsTriesLeft(status) || status == kSwFailedWithoutCount) {
    retries = swIsTriesLeft(status) ? swTriesLeft(status) : kUnknownRetries;
    return isQuery ? kOk : CKR_PIN_INCORRECT;
  }
  if (status == kSwSecurityNotSatisfied || status == kSwConditionsNotSatisfied) return CKR_PIN_INCORRECT;
  TRY(apduStatusToError(status));
  return isQuery && token.osr.isCCplus ? osr_getAdminRetryCounterPlusCard(token, RetryCount::kMaximum, retries) : kOk;
}

Status policyMaxTries(TOKEN_CONTEXT& token, ROLES role, int& retries) {
  PIN_POLICY policy;
  TRY(osr_getPinPolicy(token, role, policy));
  retries = policy.maxTry != 0 ? policy.maxTry : kUnknownRetries;
  return kOk;
}

// A PIN that is verified has all its tries.
Status triesOfVerifiedPin(TOKEN_CONTEXT& token, ROLES role, int& retries) {
  PIN_INFO_DATA data;
  const bool told = osr_getPinInfoData(token, role, true, data) == kOk && data.has(kPinFieldMaxTries);
  const int maximum = told ? data.maxTries : osr_formatGetRolePINRetries(token, role, RetryCount::kMaximum);
  if (maximum == 0) return policyMaxTries(token, role, retries);
  retries = maximum;
  return kOk;
}

Status askCard(TOKEN_CONTEXT& token, ROLES role, RetryCount which, int& retries) {
  const bool max = which == RetryCount::kMaximum;
  if (token.osr.isNet) {
    return max ? osrnet_getMaxTriesCount(token, role, retries) : osrnet_getTriesCount(token, role, retries);
  }
  if (role != ROLES_PIN_ADMIN) {
    return max ? policyMaxTries(token, role, retries) : osrmd_getPinReriesCount(token, role, retries);
  }
  return token.osr.isPlusCard || token.osr.isCCplus ? osr_getAdminRetryCounterPlusCard(token, which, retries) : kOk;
}

}  // namespace

Status osr_getPinRetriesCount(TOKEN_CONTEXT& token, ROLES role, RetryCount which, int& retries) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("max", which == RetryCount::kMaximum);
  return trace.run([&] {
    int count = kUnknownRetries;
    TRY(askCard(token, role, which, count));
    retries = count;
    trace.dec("*retries", retries);
    return kOk;
  });
}

Status osrmd_getPinReriesCount(TOKEN_CONTEXT& token, ROLES role, int& retries) {
  coreAssert(role != ROLES_PIN_ADMIN, kRolesSource, "role!=ROLES_PIN_ADMIN");
  TRY(osr_learnPinRef(token, role));
  APDU apdu = verifyQuery(token, role, kVerifyPin);
  TRY(osr_apduSendEx(token, kSmCase3, StatusWord::kKeep, apdu));
  if (apdu.status == kSwOk) return triesOfVerifiedPin(token, role, retries);

  const bool blocked = swIsBlocked(apdu.status) || apdu.status == kSwCommandNotAllowed;
  if (!blocked && !swIsTriesLeft(apdu.status)) return apduStatusToError(apdu.status);
  retries = blocked ? 0 : swTriesLeft(apdu.status);
  return kOk;
}

Status osr_getAdminRetryCounterPlusCard(TOKEN_CONTEXT& token, RetryCount which, int& retries) {
  const bool max = which == RetryCount::kMaximum;
  const TraceScope trace(kRolesModule);
  trace.flag("max", max);
  return trace.run([&] {
    const CacheKey key = adminCounterKey(which);
    TOKEN_CACHE& cache = max || token.osr.retryCountCached ? token.publicCache : token.privateCache;
    const std::optional<int> cached = cachedCounter(cache, key);
    int count = cached.value_or(kUnknownRetries);
    if (!cached) {
      TRY(max || !token.osr.isCCplus ? readAdminCounter(token, which, count) : queryAdminTriesLeft(token, count));
      cacheSetU32(cache, key, static_cast<uint32_t>(count));
    }
    retries = count;
    trace.dec("*retries", retries);
    return kOk;
  });
}

int osr_getPinRetries(TOKEN_CONTEXT& token, ROLES role, RetryCount which) {
  const int retries = osr_formatGetRolePINRetries(token, role, which);
  if (retries != 0 || which == RetryCount::kMaximum) return retries;
  forgetRetries(token, role);
  return osr_formatGetRolePINRetries(token, role, which);
}

Status getTriesLeft(TOKEN_CONTEXT& token, ROLES role, int& left) {
  if (const int retries = osr_getPinRetries(token, role, RetryCount::kLeft); retries != 0) {
    left = retries;
    return kOk;
  }
  return osr_getPinRetriesCount(token, role, RetryCount::kLeft, left);
}

Status requireTriesLeft(TOKEN_CONTEXT& token, ROLES role) {
  int left = kUnknownRetries;
  TRY(getTriesLeft(token, role, left));
  return left == 0 ? CKR_PIN_LOCKED : kOk;
}

Status explainRefusal(TOKEN_CONTEXT& token, ROLES role, Status rv) {
  if (rv != kErrWrongPin && rv != CKR_PIN_INCORRECT && !osr_cardRefused(token, rv)) return rv;
  forgetRetries(token, role);
  int left = kUnknownRetries;
  ignoreStatus(osr_getPinRetriesCount(token, role, RetryCount::kLeft, left));
  return left == 0 ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT;
}

void forgetRetries(TOKEN_CONTEXT& token, ROLES role) {
  forgetPinInfoData(token, role);
  if (role == ROLES_PIN_ADMIN) cacheClearBoth(token, adminCounterKey(RetryCount::kLeft));
}

Status osr_VerifyResponseGetRetry(TOKEN_CONTEXT& token, ByteView response, int* retries) {
  const TraceScope trace(kRolesModule);
  trace.secret("response", response);
  return trace.run([&] {
    uint16_t status = 0;
    TRY(exchangeResponse(token, response, status));
    int unwanted = kUnknownRetries;
    return responseResult(token, status, response.empty(), retries ? *retries : unwanted);
  });
}

}  // namespace vornik
