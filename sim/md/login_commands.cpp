// VERIFY in all its forms: with a PIN, with a session PIN, to ask, and to log out.

#include "sim/common/bytes.h"
#include "sim/common/random.h"
#include "sim/md/commands.h"
#include "sim/md/pin_entry.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr size_t kSessionPinSize = 8;

// The result is a view into the command's data, so the command must outlive it. The plus applet
// takes the PIN as sent; for the others the zeros that fill up the field are cut off.
ByteView typedPin(const State& state, const Command& command) {
  require(!command.data.empty(), sw::kWrongLength);
  if (state.model.isPlus()) return command.data;
  // PIN pads, which use the even instruction, may have a shorter field.
  const size_t size = command.data.size();
  require(size == kPinFieldSize || (command.ins == ins::kVerify && size < kPinFieldSize), sw::kWrongLength);
  return withoutTrailing(command.data, 0);
}

ByteView pinFromPad(const State& state, const Command& command) {
  require(state.model.isPlus(), sw::kWrongParameters);
  require(!command.data.empty() && command.data.size() <= kPinFieldSize, sw::kWrongLength);
  return withoutTrailing(command.data, kPadFiller);
}

// Nothing after countAttempt looks at isRight, so this relies on it to throw when the PIN is
// wrong. The attempt is counted before the check for a due change: a right PIN that must be
// changed gives no login.
Answer logIn(State& state, Role role, bool isRight) {
  countAttempt(state, role, isRight);
  require(!state.pins.at(role).mustChange, sw::kSecurityNotSatisfied);
  state.selection.logins.insert(role);
  return {};
}

Answer logInWithPin(State& state, const Command& command, ByteView pin) {
  const Role role = pinRole(state, command);
  // Comes before the comparison, so a PIN refused for the way it travelled costs no try and the
  // host learns nothing about its value.
  requirePinChannel(state, command, role);
  return logIn(state, role, equal(pin, state.pins.at(role).value));
}

// Asking costs no try. A blocked PIN is reported as blocked even while its role is still logged
// in; otherwise the answer is success or the tries status.
Answer loginStatus(const State& state, Role role) {
  const Pin& pin = state.pins.at(role);
  require(!pin.isBlocked(), sw::kBlocked);
  return {.status = state.selection.logins.contains(role) ? sw::kOk : triesStatus(pin)};
}

// The request must be for the role this command names. The result refers to the selection's own
// request, so that logInForSession can mark it.
SessionPinRequest& pendingRequest(State& state, const Command& command) {
  auto& request = state.selection.sessionPinRequest;
  if (!request || request->role != pinRole(state, command)) throw Refusal(sw::kConditionsNotSatisfied);
  return *request;
}

Answer logInForSession(State& state, const Command& command, ByteView pin) {
  SessionPinRequest& request = pendingRequest(state, command);
  // Cleared first because a refused PIN leaves by exception. A wrong PIN after a right one thus
  // takes back the permission to fetch.
  request.verified = false;
  logInWithPin(state, command, pin);
  request.verified = true;
  return {};
}

}  // namespace

Answer verifyPin(State& state, const Command& command) {
  if (command.data.empty()) {
    if (state.model.fullSecureMessaging) state.requireSecureMessaging(command);  // a question, not a PIN
    return loginStatus(state, state.roleOf(command.p2));
  }
  return logInWithPin(state, command, typedPin(state, command));
}

Answer verifyPinFromPad(State& state, const Command& command) {
  return logInWithPin(state, command, pinFromPad(state, command));
}

Answer logOut(State& state, const Command& command) {
  require(command.data.empty(), sw::kWrongLength);
  // Erasing a role that is not logged in does nothing, so a repeated logout succeeds too.
  state.selection.logins.erase(pinRole(state, command));
  return {};
}

// The first of three steps: the host leaves a nonce, proves the PIN with one of the two ForSession
// commands, and then fetches the session PIN by repeating the nonce. A new request replaces a
// pending one, whatever stage that had reached.
Answer requestSessionPin(State& state, const Command& command) {
  const Role role = pinRole(state, command);
  require(command.data.size() == kChallengeSize, sw::kWrongLength);
  require(!state.pins.at(role).isBlocked(), sw::kReferenceUnusable);
  state.selection.sessionPinRequest = {.role = role, .nonce = command.data};
  return {};
}

Answer verifyPinForSession(State& state, const Command& command) {
  return logInForSession(state, command, typedPin(state, command));
}

Answer verifyPinFromPadForSession(State& state, const Command& command) {
  return logInForSession(state, command, pinFromPad(state, command));
}

// The session PIN outlives logouts and resets: getting the role back in after those is what it is for.
Answer fetchSessionPin(State& state, const Command& command) {
  // A copy, since the role is still needed after the request has been reset.
  const SessionPinRequest request = pendingRequest(state, command);
  require(request.verified && request.nonce == command.data, sw::kConditionsNotSatisfied);
  state.selection.sessionPinRequest.reset();
  // Takes the place of any earlier session PIN of the role, which no longer works from here on.
  return {state.pins.at(request.role).sessionPin.emplace(randomBytes(kSessionPinSize))};
}

// It stands for the PIN, so it takes the PIN's road.
Answer verifySessionPin(State& state, const Command& command) {
  const Role role = pinRole(state, command);
  requirePinChannel(state, command, role);
  // Without a session PIN the optional is empty and equals no data, not even empty data, so the
  // try counts as a wrong one.
  return logIn(state, role, state.pins.at(role).sessionPin == command.data);
}

}  // namespace sim::md
