/*
 * Records the commands that a card receives during a fixed series of binds, listings, reads and
 * key operations, then puts their numbers into a table or prints them one by one. Both ways run
 * the whole series afresh. Its order matters: the caches are cleared once, before the first bind,
 * and each later step meets what the earlier ones left there.
 */
#include "bench/commands.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/certificates.h"

namespace bench {
namespace {

// A bound of zero, so a single command to the card is already a miss.
constexpr Target kNone{.atMost = 0};
// A process that starts afresh takes the rest from the cache file, and leaves the channel to the first operation.
constexpr Target kWarmBind{.atMost = 10};
constexpr size_t kShownBytes = 20;
constexpr size_t kStatusSize = 2;

struct Operation {
  std::string name;
  Exchanges commands;
  Target target{};
};

// The commands of the second time.
Exchanges whenWarm(sim::Reader& reader, const Work& work) {
  // This run goes unrecorded and lets the library fill its caches; the next one shows the cost
  // that remains.
  work();
  return commandsOf(reader, work);
}

void recordBinds(std::vector<Operation>& operations, World& world, sim::Reader& reader, const std::string& kind,
                 Target target = {}) {
  world.reinsert(reader);
  Session session;
  // The session outlives the recorded work, so that the listing runs in the context just bound
  // while its commands are counted apart from the bind's.
  operations.push_back({kind, commandsOf(reader, [&] { session = bind(reader); }), target});
  operations.push_back({"listing 15 containers after it", commandsOf(reader, [&] { listContainers(*session); })});
}

std::vector<Operation> record(World& world, sim::Reader& reader) {
  std::vector<Operation> operations;
  world.sandbox().clearCaches();
  recordBinds(operations, world, reader, "cold bind");
  recordBinds(operations, world, reader, "bind from the cache file", kWarmBind);

  const Session session = bindAndLogIn(reader);
  const auto readCertificate = [&] { *session->readFile(support::certificatePath(kRsaKey)); };
  operations.push_back({"warm read of a certificate file", whenWarm(reader, readCertificate), kNone});
  operations.push_back({"warm read of a public key", whenWarm(reader, [&] { *session->publicKey(kRsaKey); }), kNone});
  for (const auto& [name, work] : keyOperations(*session)) {
    operations.push_back({"warm " + name, whenWarm(reader, work)});
  }
  return operations;
}

std::string hex(sim::ByteView bytes) {
  std::string digits;
  // Each byte becomes three characters, 0x9F giving "9F ". Twenty bytes and the dots make 63,
  // which still fits the column of 64 in print().
  for (const uint8_t byte : bytes) digits += {"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 0xF], ' '};
  return digits;
}

void print(const sim::Reader::Exchange& exchange) {
  const sim::ByteView command = exchange.command;
  const std::string shown = command.size() > kShownBytes ? hex(command.first(kShownBytes)) + "..." : hex(command);
  // The status is the end of the answer and is left out of the size, so an answer of status alone
  // shows "+ 0 bytes".
  std::printf("  %-64s %s+ %zu bytes\n", shown.c_str(), hex(sim::ByteView(exchange.answer).last(kStatusSize)).c_str(),
              exchange.answer.size() - kStatusSize);
}

}  // namespace

void countCommands(Table& table, World& world, sim::Reader& fullCard) {
  for (const Operation& operation : record(world, fullCard)) {
    table.addCount("Commands: " + operation.name, std::ssize(operation.commands), operation.target);
  }
}

void listCommands(World& world, sim::Reader& fullCard) {
  for (const Operation& operation : record(world, fullCard)) {
    std::printf("%s: %zu\n", operation.name.c_str(), operation.commands.size());
    std::ranges::for_each(operation.commands, print);
  }
}

}  // namespace bench
