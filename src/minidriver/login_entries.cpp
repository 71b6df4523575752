#include "minidriver/login_entries.h"

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/login.h"
#include "minidriver/pin_call.h"
#include "pkcs11/object/token_features.h"
#include "pkcs11/token/last_results.h"
#include "property/property.h"
#include "tool/base/scope_exit.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr DWORD kAuthenticateFlags =
    CARD_PIN_SILENT_CONTEXT | CARD_AUTHENTICATE_GENERATE_SESSION_PIN | CARD_AUTHENTICATE_SESSION_PIN;

// What the response's operation will ask of the token is read now, so that no command need come between the two.
Status handOutChallenge(PkcsToken& token, PBYTE& data, DWORD& size) {
  CspBuffer buffer(token.cardData);
  TRY(buffer.allocate(kChallengeSize));
  getTokenInfoAttr(token, VKCKA_HAS_SO);
  getTokenInfoAttr(token, VKCKA_RETRY_USER_MAX);
  findPinPolicyObject(token);

  ByteArray<kChallengeSize> challenge{};
  TRY(token.engine->unlockGetChallenge(token, challenge));
  TRY(copyBytes(challenge, buffer.bytes()));
  buffer.handOver(data, size);
  return kOk;
}

Status handOutSessionPin(PkcsToken& token, PinId pinId, ByteView pin, PBYTE& data, DWORD& size, DWORD* attempts) {
  SessionPin sessionPin;
  TRY(cmGenerateSessionPin(token, pinId, pin, sessionPin, attempts));
  CspBuffer buffer(token.cardData);
  TRY(buffer.assign(sessionPin));
  buffer.handOver(data, size);
  return kOk;
}

Status authenticate(PkcsToken& token, PinId pinId, ByteView pin, DWORD* attempts) {
  if (pinId == ROLE_ADMIN) {
    if (pin.size() != kChallengeSize) return kScardWrongChv;
    TRY(requireChallengeJustAsked(token, ChallengeEntry::kEither));
    return cmLoginAdmin(token, pin, attempts);
  }
  TRY(requireParameter(pinId <= cmGetNumRoles(token) && !(pin.empty() && cmIsCmckProcess())));
  return cmLoginRole(token, pinId, pin, attempts);
}

// Keeps the engine's prompts hidden while `body` runs.
template <class Body>
Status runSilently(Body body) {
  const int32_t before = vkPropGetIntValue(kPropSilent);
  TRY(vkPropSetThreadInt(kPropSilent, 1));
  const ScopeExit restore([before] { ignoreStatus(vkPropSetThreadInt(kPropSilent, before)); });
  return body();
}

// Every role is tried, whatever became of the others. A single-sign-on PIN stays verified; when it is the user's, so do
// all the rest.
Status deauthenticate(PkcsToken& token, PIN_SET pins) {
  if (cmIsSSOWithoutService(token, ROLE_USER)) return kOk;
  Status rv = kOk;
  for (PinId pinId = ROLE_USER; pinId <= kMaxRoles; ++pinId) {
    if (!IS_PIN_SET(pins, pinId) || (pinId > ROLE_ADMIN && cmIsSSOWithoutService(token, pinId))) continue;
    rv = firstFailure(rv, token.engine->logout(token, cmPinIdToUserType(pinId)));
    if (pinId == ROLE_USER) token.userPinCopy.reset();
  }
  return rv;
}

}  // namespace

DWORD WINAPI CardAuthenticatePin(PCARD_DATA card, LPWSTR pwszUserId, PBYTE pbPin, DWORD cbPin,
                                 PDWORD pcAttemptsRemaining) {
  const CardCall call(kPinModule, card);
  call.wstr("pwszUserId", pwszUserId);
  return dwLastLoginError = call.run(Refresh::kAlways, [&](PkcsToken& token) {
    std::wstring_view user;
    ByteView pin;
    TRY(callerText(pwszUserId, user));
    TRY(callerBytes(pbPin, cbPin, pin));
    TRY(checkAttemptsPointer(pcAttemptsRemaining));
    TRY(requireParameter(user == wszCARD_USER_USER && !pin.empty()));
    const PinId chosen = takePinToProcess();
    return chosen != ROLE_EVERYONE ? cmLoginRole(token, chosen, pin, pcAttemptsRemaining)
                                   : cmLoginUser(token, pin, pcAttemptsRemaining);
  });
}

DWORD WINAPI CardAuthenticateEx(PCARD_DATA card, PIN_ID pinId, DWORD dwFlags, PBYTE pbPinData, DWORD cbPinData,
                                PBYTE* ppbSessionPin, PDWORD pcbSessionPin, PDWORD pcAttemptsRemaining) {
  const CardCall call(kPinModule, card);
  call.dec("PinId", pinId).hex("dwFlags", dwFlags);
  const Refresh refresh = pinId == ROLE_ADMIN ? Refresh::kKeepChallenge : Refresh::kAlways;
  return dwLastLoginError = call.run(refresh, [&](PkcsToken& token) {
    const bool generate = (dwFlags & CARD_AUTHENTICATE_GENERATE_SESSION_PIN) != 0;
    ByteView pin;
    TRY(callerBytes(pbPinData, cbPinData, pin));
    TRY(checkAttemptsPointer(pcAttemptsRemaining));
    TRY(requireParameter(dwFlags == 0 || (dwFlags & kAuthenticateFlags) != 0));
    if (generate) TRY(requireWritable(ppbSessionPin, pcbSessionPin));

    const auto login = [&] {
      if (generate) return handOutSessionPin(token, pinId, pin, *ppbSessionPin, *pcbSessionPin, pcAttemptsRemaining);
      if (dwFlags & CARD_AUTHENTICATE_SESSION_PIN) return cmLoginSessionPin(token, pinId, pin, pcAttemptsRemaining);
      return authenticate(token, pinId, pin, pcAttemptsRemaining);
    };
    return dwFlags & CARD_PIN_SILENT_CONTEXT ? runSilently(login) : login();
  });
}

DWORD WINAPI CardGetChallenge(PCARD_DATA card, PBYTE* ppbChallengeData, PDWORD pcbChallengeData) {
  const CardCall call(kPinModule, card);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireWritable(ppbChallengeData, pcbChallengeData));
    return handOutChallenge(token, *ppbChallengeData, *pcbChallengeData);
  });
}

DWORD WINAPI CardGetChallengeEx(PCARD_DATA card, PIN_ID pinId, PBYTE* ppbChallengeData, PDWORD pcbChallengeData,
                                DWORD dwFlags) {
  const CardCall call(kPinModule, card);
  call.dec("PinId", pinId).hex("dwFlags", dwFlags);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireWritable(ppbChallengeData, pcbChallengeData));
    TRY(requireParameter(pinId == ROLE_ADMIN && dwFlags == 0));
    if (getTokenInfoAttr(token, VKCKA_HAS_SO) == 0) return CKR_FUNCTION_FAILED;
    return handOutChallenge(token, *ppbChallengeData, *pcbChallengeData);
  });
}

DWORD WINAPI CardAuthenticateChallenge(PCARD_DATA card, PBYTE pbResponseData, DWORD cbResponseData,
                                       PDWORD pcAttemptsRemaining) {
  const CardCall call(kPinModule, card);
  return dwLastLoginError = call.run(Refresh::kKeepChallenge, [&](PkcsToken& token) {
    ByteView response;
    TRY(requireParameter(cbResponseData == kChallengeSize));
    TRY(callerBytes(pbResponseData, cbResponseData, response));
    TRY(checkAttemptsPointer(pcAttemptsRemaining));
    TRY(requireChallengeJustAsked(token, ChallengeEntry::kOriginal));
    return cmLoginAdmin(token, response, pcAttemptsRemaining);
  });
}

DWORD WINAPI CardDeauthenticate(PCARD_DATA card, LPWSTR pwszUserId, DWORD dwFlags) {
  const CardCall call(kPinModule, card);
  call.wstr("pwszUserId", pwszUserId);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    std::wstring_view user;
    TRY(requireParameter(dwFlags == 0));
    TRY(callerText(pwszUserId, user));
    if (user == wszCARD_USER_ADMIN) return token.engine->logout(token, CKU_SO);
    if (user == wszCARD_USER_USER) return deauthenticate(token, CREATE_PIN_SET(ROLE_USER));
    TRY(requireParameter(user == wszCARD_USER_EVERYONE));
    return deauthenticate(token, CREATE_PIN_SET(ROLE_USER) | CREATE_PIN_SET(ROLE_ADMIN));
  });
}

DWORD WINAPI CardDeauthenticateEx(PCARD_DATA card, PIN_SET PinSet, DWORD dwFlags) {
  const CardCall call(kPinModule, card);
  call.hex("PinSet", PinSet).hex("dwFlags", dwFlags);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireParameter(dwFlags == 0 && PinSet != PIN_SET_NONE && (PinSet & ~PIN_SET_ALL_ROLES) == 0));
    return deauthenticate(token, PinSet);
  });
}

}  // namespace vornik
