/*
 * Finds the role that a command means, checks that its PIN may travel as sent, and settles the
 * attempt on its counter.
 */
#include "sim/md/pin_entry.h"

namespace sim::md {

Role pinRole(const State& state, const Command& command) {
  const Role role = state.roleOf(command.p2);
  require(role != kAdmin, sw::kReferenceNotFound);
  return role;
}

void requirePinChannel(const State& state, const Command& command, Role role) {
  if (state.pins.at(role).needsSecureMessaging) state.requireSecureMessaging(command);
}

StatusWord triesStatus(const Pin& pin) { return static_cast<StatusWord>(sw::kTriesLeft | pin.triesLeft); }

void countAttempt(State& state, Role role, bool isRight) {
  Pin& pin = state.pins.at(role);
  // A blocked role is refused even with the right value, and its counter cannot drop below zero.
  require(!pin.isBlocked(), sw::kBlocked);
  if (pin.attempt(isRight)) return;
  state.selection.logins.erase(role);
  throw Refusal(triesStatus(pin));
}

}  // namespace sim::md
