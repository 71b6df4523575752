// The methods about logins and PINs.
#include "sim/net/methods.h"

namespace sim::net {
namespace {

enum class LoginMode : uint8_t { kProof, kOfferSessionPin, kSessionPin, kReportWrongPin };

// The older and the newer method number their modes differently.
constexpr uint8_t kChangeReferenceData = 0;
constexpr uint8_t kUnblock = 1;
constexpr uint8_t kChangeAuthenticator = 2;

Result getTriesCount(Service& service, const Arguments& arguments) {
  return int32_t{service.roles.triesLeft(roleOf(arguments.byte(0)))};
}

Result getMaxTriesCount(Service& service, const Arguments& arguments) {
  return service.roles.policy(roleOf(arguments.byte(0))).maxTries;
}

Result isAuthenticated(Service& service, const Arguments& arguments) {
  return service.roles.isLoggedIn(roleOf(arguments.byte(0)));
}

Result getChallengeEx(Service& service, const Arguments& /*arguments*/) { return service.roles.newChallenge(); }

Result authenticateEx(Service& service, const Arguments& arguments) {
  const Role role = roleOf(arguments.byte(1));
  switch (LoginMode{arguments.byte(0)}) {
    case LoginMode::kProof: service.roles.logIn(role, arguments.bytes(2)); break;
    case LoginMode::kOfferSessionPin: return service.roles.offerSessionPin(role);
    case LoginMode::kSessionPin: service.roles.logInWithSessionPin(role, arguments.bytes(2)); break;
    case LoginMode::kReportWrongPin: service.roles.reportWrongPin(role, arguments.bytes(2)); break;
    default: throw Exception{kBadArgument, "bad login mode"};
  }
  return Bytes{};
}

Result roleLogout(Service& service, const Arguments& arguments) {
  const Role role = roleOf(arguments.byte(0));
  service.roles.logOut(bitOf(role));
  return {};
}

Result deauthenticateEx(Service& service, const Arguments& arguments) {
  service.roles.logOut(arguments.byte(0));
  return {};
}

// mode, role, proof, new value, maximum tries
Result changeReferenceData(Service& service, const Arguments& arguments) {
  const Role role = roleOf(arguments.byte(1));
  if (arguments.byte(0) == kUnblock) {
    service.roles.unblock(kAdmin, arguments.bytes(2), role, arguments.bytes(3), arguments.integer(4));
  } else {
    demand(arguments.byte(0) == kChangeReferenceData, kBadArgument, "bad change mode");
    service.roles.change(role, arguments.bytes(2), arguments.bytes(3), arguments.integer(4));
  }
  return {};
}

// mode, proving role, proof, target role, new value, maximum tries
Result changeAuthenticatorEx(Service& service, const Arguments& arguments) {
  const Role authority = roleOf(arguments.byte(1));
  const Role role = roleOf(arguments.byte(3));
  if (arguments.byte(0) == kUnblock) {
    service.roles.unblock(authority, arguments.bytes(2), role, arguments.bytes(4), arguments.integer(5));
  } else {
    demand(arguments.byte(0) == kChangeAuthenticator && authority == role, kBadArgument, "bad change mode");
    service.roles.change(role, arguments.bytes(2), arguments.bytes(4), arguments.integer(5));
  }
  return {};
}

}  // namespace

std::vector<Method> roleMethods() {
  using enum Type;
  return {
      {0x6D08, "getTriesCount", getTriesCount, {kByte}},
      {0xFEAB, "getMaxTriesCount", getMaxTriesCount, {kByte}},
      {0x9B0B, "isAuthenticated", isAuthenticated, {kByte}},
      {0xFA3B, "getChallengeEx", getChallengeEx},
      {0x5177, "authenticateEx", authenticateEx, {kByte, kByte, kArray}},
      {0xC4E4, "roleLogout", roleLogout, {kByte}},
      {0xBD7B, "deauthenticateEx", deauthenticateEx, {kByte}},
      {0xE08A, "changeReferenceData", changeReferenceData, {kByte, kByte, kArray, kArray, kInt}},
      {0x9967, "changeAuthenticatorEx", changeAuthenticatorEx, {kByte, kByte, kArray, kByte, kArray, kInt}},
  };
}

}  // namespace sim::net
