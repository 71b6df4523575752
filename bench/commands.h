// The commands that everyday operations cost.
#pragma once

#include "bench/table.h"
#include "bench/world.h"

namespace bench {

void countCommands(Table& table, World& world, sim::Reader& fullCard);

// The same commands, one to a line.
void listCommands(World& world, sim::Reader& fullCard);

}  // namespace bench
