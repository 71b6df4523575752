// Measures vornik.dll from outside. A card is slow, so the library's cost is the commands that it sends and the time
// that it adds to them. Every time is set against another from the same run, so the figures hold for any machine.
#include <cstdio>
#include <string_view>

#include "bench/commands.h"
#include "bench/memory.h"
#include "bench/speed.h"
#include "bench/timing.h"
#include "bench/windows_calls.h"

namespace bench {
namespace {

constexpr int kUsageError = 2;

void measureOneThread(Table& table, World& world, sim::Reader& fullCard) {
  const OnOneProcessor pinned;
  countCommands(table, world, fullCard);
  countWindowsCalls(table, fullCard);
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

enum class Mode { kMeasure, kListCommands, kListCalls };

int run(Mode mode) {
  World world;
  sim::Reader& fullCard = world.addCard(kAllContainers);
  switch (mode) {
    case Mode::kMeasure: return measure(world, fullCard) ? EXIT_SUCCESS : EXIT_FAILURE;
    case Mode::kListCommands: listCommands(world, fullCard); break;
    case Mode::kListCalls: listWindowsCalls(fullCard); break;
  }
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using bench::Mode;
  const std::string_view option = argc == 2 ? argv[1] : "";
  const Mode mode = option == "--commands" ? Mode::kListCommands
                    : option == "--calls"  ? Mode::kListCalls
                                           : Mode::kMeasure;
  if (argc > 2 || (argc == 2 && mode == Mode::kMeasure)) {
    std::fputs("usage: scripts/bench [--commands | --calls]\n", stderr);
    return bench::kUsageError;
  }
  try {
    return bench::run(mode);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench: %s\n", failure.what());
    return EXIT_FAILURE;
  }
}
