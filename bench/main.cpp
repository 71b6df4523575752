// Measures vornik.dll from outside. A card is slow, so the library's cost is the commands that it sends and the time
// that it adds to them. Every time is set against another from the same run, so the figures hold for any machine.
#include <cstdio>
#include <string_view>

#include "bench/commands.h"
#include "bench/memory.h"
#include "bench/speed.h"
#include "bench/timing.h"

namespace bench {
namespace {

constexpr int kUsageError = 2;

void measureOneThread(Table& table, World& world, sim::Reader& fullCard) {
  const OnOneProcessor pinned;
  countCommands(table, world, fullCard);
  measureContextSize(table, world, fullCard);
  measureGrowth(table, world, fullCard);
  measureWarmOperations(table, fullCard);
  measureColdListing(table, world, fullCard);
  measureFullCardCost(table, world, fullCard);
  measureTracingCost(table, world);
}

// Gives whether every target was met.
bool measure(World& world, sim::Reader& fullCard) {
  Table table;
  measureOneThread(table, world, fullCard);
  measureParallelReaders(table, world);
  return table.misses() == 0;
}

int run(bool onlyCommands) {
  World world;
  sim::Reader& fullCard = world.addCard(kAllContainers);
  if (!onlyCommands) return measure(world, fullCard) ? EXIT_SUCCESS : EXIT_FAILURE;
  listCommands(world, fullCard);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const bool onlyCommands = argc == 2 && std::string_view(argv[1]) == "--commands";
  if (argc > 1 && !onlyCommands) {
    std::fputs("usage: scripts/bench [--commands]\n", stderr);
    return bench::kUsageError;
  }
  try {
    return bench::run(onlyCommands);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench: %s\n", failure.what());
    return EXIT_FAILURE;
  }
}
