// The fixed pool of key objects of a card with the static profile.
#pragma once

#include "sim/md/state.h"

namespace sim::md {

// Returns the file that lists the pool. The older applet has the file without the objects: from it a host learns
// which key sizes the card takes.
Bytes addKeyPool(State& state);

}  // namespace sim::md
