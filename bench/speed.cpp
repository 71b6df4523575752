#include "bench/speed.h"

#include <algorithm>
#include <future>
#include <span>
#include <stdexcept>
#include <string_view>

#include "bench/timing.h"
#include "tests/support/trace_decoder.h"

namespace bench {
namespace {

constexpr uint32_t kBitsPerSecond = 115'200;
// What each paced operation reaches on an idle machine, with a little room. Before every warm operation the library
// asks the client service for the card's marker, and under Wine that request alone takes about 0.9 ms: 7 % of the
// P-256 signature's floor, 3 % of the RSA operations'.
struct PacedTarget {
  std::string_view operation;
  Target target;
};
constexpr PacedTarget kPacedTargets[] = {
    {"RSA-2048 signature", {.atMost = 1.09}},
    {"RSA-2048 decryption", {.atMost = 1.09}},
    {"P-256 signature", {.atMost = 1.16}},
    {"cold bind and listing", {.atMost = 1.07}},
};
constexpr Target kAtMostDouble{.atMost = 2};

constexpr int kRounds = 21;
constexpr int kColdRounds = 3;

// Operations in a round: enough for a cache to look at its file again, and for a trace file to grow.
constexpr int kPacedBatch = 5;
constexpr int kUnpacedBatch = 40;

constexpr size_t kParallelReaders = 4;

// Half of the least "MaxFileSize". From there on, a trace file is no longer mapped but written record by record.
constexpr uintmax_t kTraceHalfMark = 10'000'000;

class Paced {
 public:
  explicit Paced(sim::Reader& reader) : reader_(reader) { reader_.pace(kBitsPerSecond); }
  ~Paced() { reader_.pace(0); }

 private:
  sim::Reader& reader_;
};

// A card refuses the replay of a mutual authentication, so the wire is made to carry the recorded answers. The floor
// then lacks the card's own work on those few commands, which counts against the library.
double timeOfReplay(sim::Reader& reader, const Exchanges& recorded) {
  sim::Context connection(reader.name());
  reader.rewriteAnswers([next = recorded.begin()](sim::Reader::Exchange& exchange) mutable { exchange = *next++; });
  const double time = millisecondsOf([&] {
    const sim::Context::Transaction transaction(connection);
    for (const sim::Reader::Exchange& exchange : recorded) {
      sim::mustSucceed(connection.transmit(exchange.command).status, "SCardTransmit");
    }
  });
  reader.rewriteAnswers({});
  return time;
}

// `prepare` runs before each side, and is not timed.
Comparison compareWithFloor(sim::Reader& reader, int rounds, const Work& prepare, const Work& work) {
  const Paced paced(reader);
  Exchanges exchanges;
  const auto throughLibrary = [&] {
    prepare();
    double time = 0;
    exchanges = commandsOf(reader, [&] { time = millisecondsOf(work); });
    return time;
  };
  const auto bare = [&] {
    prepare();
    return timeOfReplay(reader, exchanges);
  };
  return compare(rounds, throughLibrary, bare);
}

Work signatures(int count, sim::Provider& session) {
  return repeated(count, [&session] { sign(session); });
}

Comparison compareUnpaced(sim::Provider& subject, sim::Provider& reference) {
  const auto trial = [](sim::Provider& session) -> Trial {
    return [&session] { return millisecondsOf(signatures(kUnpacedBatch, session)); };
  };
  return compare(kRounds, trial(subject), trial(reference)).dividedBy(kUnpacedBatch);
}

// Milliseconds for each signature, while every session signs on a thread of its own.
double timeInParallel(std::span<const Session> sessions) {
  const double time = millisecondsOf([&] {
    std::vector<std::future<void>> threads;
    for (const Session& session : sessions) {
      threads.push_back(std::async(std::launch::async, signatures(kPacedBatch, *session)));
    }
    for (std::future<void>& thread : threads) thread.get();
  });
  return time / static_cast<double>(sessions.size() * kPacedBatch);
}

Target pacedTarget(std::string_view operation) {
  const auto found = std::ranges::find(kPacedTargets, operation, &PacedTarget::operation);
  if (found == std::end(kPacedTargets)) throw std::logic_error("no target for " + std::string(operation));
  return found->target;
}

void add(Table& table, const std::string& label, const Comparison& times, Target target) {
  table.addRatio(label, times.ratio(), target, times.text());
}

}  // namespace

void measureWarmOperations(Table& table, sim::Reader& fullCard) {
  const Session session = bindAndLogIn(fullCard);
  const Work nothing = [] {};
  for (const auto& [name, work] : keyOperations(*session)) {
    const Comparison times = compareWithFloor(fullCard, kRounds, nothing, repeated(kPacedBatch, work));
    add(table, "Warm " + name + ": paced / floor", times.dividedBy(kPacedBatch), pacedTarget(name));
  }
}

void measureColdListing(Table& table, World& world, sim::Reader& fullCard) {
  const auto forget = [&] {
    world.reinsert(fullCard);
    world.sandbox().clearCaches();
  };
  const auto list = [&] { listContainers(*bind(fullCard)); };
  add(table, "Cold bind and listing of 15 containers: paced / floor",
      compareWithFloor(fullCard, kColdRounds, forget, list), pacedTarget("cold bind and listing"));
}

void measureFullCardCost(Table& table, World& world, sim::Reader& fullCard) {
  const Session full = bindAndLogIn(fullCard);
  listContainers(*full);
  const Session single = bindAndLogIn(world.addCard(1));
  add(table, "Unpaced signature: 15 containers / one", compareUnpaced(*full, *single), {.atMost = 1.5});
}

void measureTracingCost(Table& table, World& world) {
  const Session silent = bindAndLogIn(world.addCard(1));
  const Session traced = bindAndLogIn(world.addCard(1), world.loadTracingLibrary());
  add(table, "Unpaced signature: tracing on / off", compareUnpaced(*traced, *silent), kAtMostDouble);

  const std::filesystem::path file = support::traceFiles(world.sandbox()).at(0);
  while (std::filesystem::file_size(file) <= kTraceHalfMark) signatures(kUnpacedBatch, *traced)();
  add(table, "The same, once the trace file is half full", compareUnpaced(*traced, *silent), kAtMostDouble);
}

void measureParallelReaders(Table& table, World& world) {
  std::vector<Session> sessions;
  std::list<Paced> readers;
  while (sessions.size() < kParallelReaders) {
    sim::Reader& reader = world.addCard(1);
    sessions.push_back(bindAndLogIn(reader));
    sign(*sessions.back());
    readers.emplace_back(reader);
  }
  const auto one = [&] { return timeInParallel(std::span(sessions).first(1)); };
  const auto all = [&] { return timeInParallel(sessions); };
  add(table, "Paced signatures per second: four readers / one", compare(kRounds, one, all), {.atLeast = 3.5});
}

}  // namespace bench
