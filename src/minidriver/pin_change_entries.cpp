#include "minidriver/pin_change_entries.h"

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/login.h"
#include "minidriver/pin_call.h"
#include "minidriver/pin_change.h"
#include "pkcs11/token/last_results.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr PinId kSignPinId = osr_roleToNumber(kSignRole);
constexpr PinId kPukPinId = osr_roleToNumber(kPukRole);

// The old value authenticates: it is the role's own, a PUK, or the administrator's response.
struct ChangeRequest {
  PinChange values = {};
  DWORD retryCount;
  DWORD* attempts;
};

Status readRequest(PBYTE oldValue, DWORD oldSize, PBYTE newValue, DWORD newSize, ChangeRequest& request) {
  TRY(callerBytes(oldValue, oldSize, request.values.oldPin));
  TRY(callerBytes(newValue, newSize, request.values.newPin));
  return checkAttemptsPointer(request.attempts);
}

bool isResponseAndKey(const PinChange& values) {
  return values.oldPin.size() == kChallengeSize && values.newPin.size() == kAdminKeySize;
}

Status changeAdminKey(PkcsToken& token, const ChangeRequest& request) {
  TRY(requireChallengeJustAsked(token, ChallengeEntry::kEither));
  if (!isResponseAndKey(request.values)) return kScardWrongChv;
  return cmChangeAdminKey(token, request.values.oldPin, request.values.newPin, request.attempts);
}

Status changeByName(PkcsToken& token, std::wstring_view user, DWORD flags, const ChangeRequest& request) {
  if (flags == CARD_AUTHENTICATE_PIN_PIN && user == wszCARD_USER_USER) {
    return cmChangeUserPin(token, request.values, request.attempts, request.retryCount);
  }
  const bool byResponse = flags == CARD_AUTHENTICATE_PIN_CHALLENGE_RESPONSE;
  TRY(requireParameter(user == wszCARD_USER_ADMIN && (byResponse || flags == CARD_AUTHENTICATE_PIN_PIN)));
  if (byResponse && !isResponseAndKey(request.values)) return kScardWrongChv;
  TRY(requireParameter(request.retryCount == 0));
  return byResponse ? changeAdminKey(token, request) : cmChangeAdminPin(token, request.values, request.attempts);
}

Status changeById(PkcsToken& token, PinId pinId, const ChangeRequest& request) {
  if (pinId == ROLE_ADMIN) return changeAdminKey(token, request);
  if (pinId == ROLE_USER) return cmChangeUserPin(token, request.values, request.attempts, request.retryCount);
  return cmChangeRolePin(token, pinId, request.values, request.attempts, request.retryCount);
}

Status unblockById(PkcsToken& token, PinId by, PinId target, const ChangeRequest& request) {
  const auto& [secret, newPin] = request.values;
  if (by == kPukPinId && target == kSignPinId) {
    return cmUnblockRolePinByPuk(token, by, secret, target, newPin, request.attempts, request.retryCount);
  }
  TRY(requireParameter(by == ROLE_ADMIN && target != ROLE_ADMIN && target != ROLE_EVERYONE));
  TRY(requireChallengeJustAsked(token, ChallengeEntry::kEither));
  if (secret.size() != kChallengeSize) return kScardWrongChv;
  return cmUnblockUser(token, secret, newPin, request.attempts, target, request.retryCount);
}

}  // namespace

DWORD WINAPI CardUnblockPin(PCARD_DATA card, LPWSTR pwszUserId, PBYTE pbAuthenticationData, DWORD cbAuthenticationData,
                            PBYTE pbNewPinData, DWORD cbNewPinData, DWORD cRetryCount, DWORD dwFlags) {
  const CardCall call(kPinModule, card);
  call.wstr("pwszUserId", pwszUserId).dec("cRetryCount", cRetryCount).hex("dwFlags", dwFlags);
  return dwLastChangePinError = call.run(Refresh::kKeepChallenge, [&](PkcsToken& token) {
    std::wstring_view user;
    ChangeRequest request{.retryCount = cRetryCount, .attempts = nullptr};
    TRY(requireParameter(dwFlags == CARD_AUTHENTICATE_PIN_CHALLENGE_RESPONSE));
    TRY(callerText(pwszUserId, user));
    TRY(readRequest(pbAuthenticationData, cbAuthenticationData, pbNewPinData, cbNewPinData, request));
    const auto& [response, newPin] = request.values;
    TRY(requireParameter(user == wszCARD_USER_USER && response.size() == kChallengeSize && !newPin.empty()));
    TRY(requireChallengeJustAsked(token, ChallengeEntry::kOriginal));

    const PinId chosen = takePinToProcess();
    return cmUnblockUser(token, response, newPin, nullptr, chosen != ROLE_EVERYONE ? chosen : ROLE_USER, cRetryCount);
  });
}

DWORD WINAPI CardChangeAuthenticator(PCARD_DATA card, LPWSTR pwszUserId, PBYTE pbCurrentAuthenticator,
                                     DWORD cbCurrentAuthenticator, PBYTE pbNewAuthenticator, DWORD cbNewAuthenticator,
                                     DWORD cRetryCount, DWORD dwFlags, PDWORD pcAttemptsRemaining) {
  const CardCall call(kPinModule, card);
  call.wstr("pwszUserId", pwszUserId).hex("dwFlags", dwFlags).dec("cRetryCount", cRetryCount);
  call.secret("pbCurrentAuthenticator", {pbCurrentAuthenticator, cbCurrentAuthenticator});
  call.secret("pbNewAuthenticator", {pbNewAuthenticator, cbNewAuthenticator});
  return dwLastChangePinError = call.run(Refresh::kKeepChallenge, [&](PkcsToken& token) {
    std::wstring_view user;
    ChangeRequest request{.retryCount = cRetryCount, .attempts = pcAttemptsRemaining};
    TRY(callerText(pwszUserId, user));
    TRY(readRequest(pbCurrentAuthenticator, cbCurrentAuthenticator, pbNewAuthenticator, cbNewAuthenticator, request));
    TRY(requireParameter(!request.values.newPin.empty()));

    const PinId chosen = takePinToProcess();
    if (chosen == ROLE_EVERYONE) return changeByName(token, user, dwFlags, request);
    return cmChangeRolePin(token, chosen, request.values, request.attempts, request.retryCount);
  });
}

DWORD WINAPI CardChangeAuthenticatorEx(PCARD_DATA card, DWORD dwFlags, PIN_ID dwAuthenticatingPinId,
                                       PBYTE pbAuthenticatingPinData, DWORD cbAuthenticatingPinData,
                                       PIN_ID dwTargetPinId, PBYTE pbTargetData, DWORD cbTargetData, DWORD cRetryCount,
                                       PDWORD pcAttemptsRemaining) {
  const CardCall call(kPinModule, card);
  call.dec("dwTargetPinId", dwTargetPinId).dec("dwAuthenticatingPinId", dwAuthenticatingPinId);
  call.dec("cRetryCount", cRetryCount).hex("dwFlags", dwFlags);
  call.secret("pbAuthenticatingPinData", {pbAuthenticatingPinData, cbAuthenticatingPinData});
  call.secret("pbTargetData", {pbTargetData, cbTargetData});
  const Refresh refresh = dwAuthenticatingPinId == ROLE_ADMIN ? Refresh::kKeepChallenge : Refresh::kAlways;
  return dwLastChangePinError = call.run(refresh, [&](PkcsToken& token) {
    ChangeRequest request{.retryCount = cRetryCount, .attempts = pcAttemptsRemaining};
    TRY(readRequest(pbAuthenticatingPinData, cbAuthenticatingPinData, pbTargetData, cbTargetData, request));
    TRY(requireParameter(std::max(dwTargetPinId, dwAuthenticatingPinId) <= cmGetNumRoles(token)));
    TRY(requireParameter(!(request.values.newPin.empty() && cmIsCmckProcess())));

    if (dwFlags == PIN_CHANGE_FLAG_UNBLOCK) return unblockById(token, dwAuthenticatingPinId, dwTargetPinId, request);
    TRY(requireParameter(dwFlags == PIN_CHANGE_FLAG_CHANGEPIN && dwAuthenticatingPinId == dwTargetPinId));
    return changeById(token, dwTargetPinId, request);
  });
}

}  // namespace vornik
