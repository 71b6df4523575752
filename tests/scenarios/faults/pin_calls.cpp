#include "sim/provider/caller_heap.h"
#include "tests/scenarios/faults/entry_calls.h"
#include "tests/scenarios/faults/errands.h"

namespace support {
namespace {

using enum EntryCall::Trait;
using enum HostileCaller::Use;
using sim::Bytes;
using sim::Input;
using sim::ResultCode;

constexpr size_t kChallengeSize = 8;

std::string_view userPin(const Stage& stage) { return sim::factoryPin(stage.model, sim::kUser); }

Bytes freshResponse(const Stage& stage) {
  return sim::responseTo(sim::paddedTo(stage.provider.challenge().value, kChallengeSize), sim::factoryAdminKey());
}

wchar_t* user(HostileCaller& caller) { return caller.text("pwszUserId", wszCARD_USER_USER); }
DWORD* attempts(HostileCaller& caller) { return caller.record<DWORD>("pcAttemptsRemaining", 0, kOptional); }

ResultCode authenticatePin(HostileCaller& caller, const Stage& stage) {
  const auto [pin, size] = caller.input("pbPin", userPin(stage));
  return caller.call(&CARD_DATA::pfnCardAuthenticatePin, user(caller), pin, size, attempts(caller));
}

template <DWORD kFlags>
ResultCode authenticateEx(HostileCaller& caller, const Stage& stage) {
  constexpr auto kUse = kFlags == CARD_AUTHENTICATE_GENERATE_SESSION_PIN ? kRequired : kIgnored;
  const auto [pin, size] = caller.input("pbPinData", userPin(stage));
  return caller.call(&CARD_DATA::pfnCardAuthenticateEx, caller.number("PinId", ROLE_USER), flags(caller, kFlags), pin,
                     size, caller.record<PBYTE>("ppbSessionPin", nullptr, kUse),
                     caller.record<DWORD>("pcbSessionPin", 0, kUse), attempts(caller));
}

ResultCode authenticateBySessionPin(HostileCaller& caller, const Stage& stage) {
  const Bytes made = stage.provider.makeSessionPin(userPin(stage)).value;
  const auto [pin, size] = caller.input("pbPinData", made.empty() ? Bytes(kChallengeSize) : made);
  return stage.provider.call(&CARD_DATA::pfnCardAuthenticateEx, caller.number("PinId", ROLE_USER),
                             CARD_AUTHENTICATE_SESSION_PIN, pin, size, nullptr, nullptr, nullptr);
}

ResultCode getChallenge(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardGetChallenge, caller.record<PBYTE>("ppbChallengeData"),
                     caller.record<DWORD>("pcbChallengeData"));
}

ResultCode getChallengeEx(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardGetChallengeEx, caller.number("PinId", ROLE_ADMIN),
                     caller.record<PBYTE>("ppbChallengeData"), caller.record<DWORD>("pcbChallengeData"), flags(caller));
}

// The operations before version 6 answer only their own challenge.
Bytes freshOlderResponse(const Stage& stage) {
  BYTE* block = nullptr;
  DWORD size = 0;
  stage.provider.call(&CARD_DATA::pfnCardGetChallenge, &block, &size);
  return sim::responseTo(sim::paddedTo(sim::caller_heap::take(block, size), kChallengeSize), sim::factoryAdminKey());
}

ResultCode authenticateChallenge(HostileCaller& caller, const Stage& stage) {
  const auto [response, size] = caller.input("pbResponseData", freshOlderResponse(stage));
  return caller.call(&CARD_DATA::pfnCardAuthenticateChallenge, response, size, attempts(caller));
}

ResultCode unblockPin(HostileCaller& caller, const Stage& stage) {
  const auto [response, responseSize] = caller.input("pbAuthenticationData", freshOlderResponse(stage));
  const auto [pin, pinSize] = caller.input("pbNewPinData", kNewPin);
  return caller.call(&CARD_DATA::pfnCardUnblockPin, user(caller), response, responseSize, pin, pinSize,
                     caller.number("cRetryCount", sim::Provider::kKeepRetryCount),
                     flags(caller, CARD_AUTHENTICATE_PIN_CHALLENGE_RESPONSE));
}

ResultCode changeAuthenticator(HostileCaller& caller, const Stage& stage) {
  const auto [oldPin, oldSize] = caller.input("pbCurrentAuthenticator", userPin(stage));
  const auto [newPin, newSize] = caller.input("pbNewAuthenticator", kNewPin);
  return caller.call(&CARD_DATA::pfnCardChangeAuthenticator, user(caller), oldPin, oldSize, newPin, newSize,
                     caller.number("cRetryCount", sim::Provider::kKeepRetryCount),
                     flags(caller, CARD_AUTHENTICATE_PIN_PIN), attempts(caller));
}

template <DWORD kFlags, PIN_ID kBy, PIN_ID kTarget>
ResultCode changeAuthenticatorEx(HostileCaller& caller, const Stage& stage) {
  const auto [proof, proofSize] =
      caller.input("pbAuthenticatingPinData", kBy == ROLE_ADMIN ? Input(freshResponse(stage)) : Input(userPin(stage)));
  const auto [value, valueSize] =
      caller.input("pbTargetData", kTarget == ROLE_ADMIN ? Input(sim::factoryAdminKey()) : Input(kNewPin));
  return caller.call(&CARD_DATA::pfnCardChangeAuthenticatorEx, flags(caller, kFlags),
                     caller.number("dwAuthenticatingPinId", kBy), proof, proofSize,
                     caller.number("dwTargetPinId", kTarget), value, valueSize,
                     caller.number("cRetryCount", sim::Provider::kKeepRetryCount), attempts(caller));
}

ResultCode deauthenticate(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardDeauthenticate, user(caller), flags(caller));
}

ResultCode deauthenticateEx(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardDeauthenticateEx, caller.number("PinSet", CREATE_PIN_SET(ROLE_USER)),
                     flags(caller));
}

}  // namespace

std::vector<EntryCall> pinCalls() {
  return {
      {"CardAuthenticatePin", authenticatePin, kChanges},
      {"CardAuthenticateEx", authenticateEx<0>, kChanges},
      {"CardAuthenticateEx for a session PIN", authenticateEx<CARD_AUTHENTICATE_GENERATE_SESSION_PIN>, kChanges},
      {"CardAuthenticateEx with a session PIN", authenticateBySessionPin, kChanges},
      {"CardGetChallenge", getChallenge},
      {"CardGetChallengeEx", getChallengeEx},
      {"CardAuthenticateChallenge", authenticateChallenge, kChanges},
      {"CardUnblockPin", unblockPin, kChanges},
      {"CardChangeAuthenticator", changeAuthenticator, kChanges},
      {"CardChangeAuthenticatorEx", changeAuthenticatorEx<PIN_CHANGE_FLAG_CHANGEPIN, ROLE_USER, ROLE_USER>, kChanges},
      {"CardChangeAuthenticatorEx of the administrator",
       changeAuthenticatorEx<PIN_CHANGE_FLAG_CHANGEPIN, ROLE_ADMIN, ROLE_ADMIN>, kChanges},
      {"CardChangeAuthenticatorEx to unblock", changeAuthenticatorEx<PIN_CHANGE_FLAG_UNBLOCK, ROLE_ADMIN, ROLE_USER>,
       kChanges},
      {"CardDeauthenticate", deauthenticate, kChanges},
      {"CardDeauthenticateEx", deauthenticateEx, kChanges},
  };
}

}  // namespace support
