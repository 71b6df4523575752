// The calls to Windows that a warm operation makes, each of which goes through Wine's server.
#pragma once

#include "bench/table.h"
#include "bench/world.h"

namespace bench {

void countWindowsCalls(Table& table, sim::Reader& fullCard);

// The same calls, one to a line.
void listWindowsCalls(sim::Reader& fullCard);

}  // namespace bench
