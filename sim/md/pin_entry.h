// How a PIN stands in a command, and what presenting one does. Shared by the login and the PIN commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/md/state.h"

namespace sim::md {

// A plus card takes a PIN from the host at its own length, and from a PIN pad in a field filled up with FF. The other
// cards always take a field filled up with zeros.
inline constexpr size_t kPinFieldSize = 16;
inline constexpr uint8_t kPadFiller = 0xFF;

// The role that P2 names, which must be one with a PIN.
Role pinRole(const State& state, const Command& command);

// Refuses a plain command that carries the PIN of `role`, or stands for it, when that PIN may only travel under secure
// messaging. Its own rules decide this, whether or not the card keeps its other commands in the channel.
void requirePinChannel(const State& state, const Command& command, Role role);

// The status word that tells how many tries a role has left.
StatusWord triesStatus(const Pin& pin);

// Settles an attempt on a role. A wrong one costs a try and the login, and refuses the command.
void countAttempt(State& state, Role role, bool isRight);

}  // namespace sim::md
