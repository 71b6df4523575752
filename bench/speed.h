// The time that the library adds to the card's. A paced reader is as slow as a serial wire; the floor is the time of
// the same commands, sent bare through SCardTransmit.
#pragma once

#include "bench/table.h"
#include "bench/world.h"

namespace bench {

void measureWarmOperations(Table& table, sim::Reader& fullCard);
void measureColdListing(Table& table, World& world, sim::Reader& fullCard);
void measureFullCardCost(Table& table, World& world, sim::Reader& fullCard);
void measureTracingCost(Table& table, World& world);
void measureParallelReaders(Table& table, World& world);

}  // namespace bench
