// What the library holds. The heaps of the whole process are walked, so whatever Windows or libcrypto keep on the
// library's behalf is counted too, and so are the pages of its protected buffers.
#pragma once

#include "bench/table.h"
#include "bench/world.h"

namespace bench {

void measureContextSize(Table& table, World& world, sim::Reader& fullCard);
void measureGrowth(Table& table, World& world, sim::Reader& fullCard);

}  // namespace bench
