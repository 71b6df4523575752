// Threads and processes sign and write at once. The order in which they meet is the scheduler's, so a failure is
// replayed by running its test again, several times if need be.
#include <iostream>
#include <thread>

#include "tests/scenarios/faults/cache_inspector.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/watch.h"
#include "tests/support/keys.h"
#include "tests/support/latch.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;
using sim::Provider;

constexpr size_t kThreads = 8;
constexpr size_t kRounds = 6;
constexpr uint8_t kNobody = 0xFF;
constexpr char kTallyFile[] = "mscp/tally";

std::string nameOf(size_t worker) { return "w" + std::to_string(worker); }
std::string pathOf(size_t worker) { return "mscp/" + nameOf(worker); }

// The length changes from round to round, so that the file and the cache file both grow and shrink.
Bytes contentsOf(size_t worker, size_t round) {
  return Bytes(20 + (round * 7 + worker) % 5 * 100, static_cast<uint8_t>(worker * kRounds + round));
}

void signAndWrite(Provider& provider, size_t worker, size_t round) {
  Watch::step(nameOf(worker) + " in round " + std::to_string(round));
  EXPECT_TRUE(signsWith(provider, kRsaKey));
  ASSERT_OK(provider.writeFile(pathOf(worker), contentsOf(worker, round)));
}

// One turn at the card, as Windows takes it. Each adds its own byte to the tally, so a stale read loses somebody's.
void takeTurn(Provider& provider, size_t worker, size_t round) {
  const Provider::Transaction transaction(provider);
  ASSERT_OK(provider.login(sim::kFactoryPin));
  ASSERT_OK(provider.bump(Provider::Freshness::kFiles));
  signAndWrite(provider, worker, round);
  EXPECT_EQ(*provider.readFile(pathOf(worker)), contentsOf(worker, round));
  Bytes tally = *provider.readFile(kTallyFile);
  tally.push_back(static_cast<uint8_t>(worker));
  ASSERT_OK(provider.writeFile(kTallyFile, tally));
}

// Contexts come and go meanwhile.
void takeTurns(const std::string& reader, size_t worker) {
  constexpr size_t kRoundsPerContext = 3;
  std::optional<Provider> provider;
  for (size_t round = 0; round < kRounds; ++round) {
    if (round % kRoundsPerContext == 0) {
      ASSERT_OK(provider.emplace(reader).acquire());
    }
    takeTurn(*provider, worker, round);
    Sleep(1);  // or the thread that ends a transaction would be the one to begin the next
  }
}

// Gives the other threads their chance between any two commands.
LONG WINAPI transmitAfterOthers(SCARDHANDLE card, const SCARD_IO_REQUEST* protocol, const BYTE* command, DWORD size,
                                SCARD_IO_REQUEST* received, BYTE* answer, DWORD* answerSize) {
  Sleep(1);
  return SCardTransmit(card, protocol, command, size, received, answer, answerSize);
}

// Starts them all at one moment, and waits for the last.
void inThreads(size_t count, const std::function<void(size_t worker)>& work) {
  Latch start(count);
  std::vector<std::jthread> threads;
  for (size_t worker = 0; worker < count; ++worker) {
    threads.emplace_back([&, worker] {
      start.arriveAndWait();
      ASSERT_NO_THROW(work(worker)) << "in worker " << worker;
    });
  }
}

class Concurrency : public ModelScenario {
 protected:
  void SetUp() override {
    sandbox.set("General", "Silent", 1);
    startService();
    watch_.emplace(library());
  }

  void TearDown() override {
    EXPECT_GT(inspector_.stop(), 0U) << "there was never a cache file";
    ModelScenario::TearDown();
    if (HasFailure()) std::cout << "Replay:" << replayCommand("") << "\n";
  }

  // A reader whose card has a key, and a file for each worker.
  struct Desk {
    sim::Reader& reader;
    std::shared_ptr<sim::InspectableCard> card;
  };

  Desk furnishDesk(sim::Reader& reader) {
    const Desk desk{reader, newCard(model())};
    reader.insert(desk.card);
    reader.keepLog(false);
    Provider& provider = newProvider(reader);
    sim::mustSucceed(provider.login(sim::kFactoryPin).status, "logging in");
    sim::mustSucceed(provider.generateKey(kRsaKey, kRsaBits), "generating a key");
    sim::mustSucceed(provider.putFile(kTallyFile, Bytes{kNobody}), "writing the tally");
    for (size_t worker = 0; worker < kThreads; ++worker) {
      sim::mustSucceed(provider.putFile(pathOf(worker), "unwritten"), "writing a file");
    }
    releaseProviders();
    return desk;
  }

  // The card has the worker's last write, and the cache file tells a new context the same.
  void expectWorkOf(size_t worker, const Desk& desk, size_t turns) {
    SCOPED_TRACE(nameOf(worker));
    EXPECT_EQ(desk.card->namedFile("mscp", nameOf(worker)), contentsOf(worker, kRounds - 1));
    EXPECT_EQ(static_cast<size_t>(std::ranges::count(*desk.card->namedFile("mscp", "tally"), worker)), turns);
    if (turns > 0) {
      EXPECT_EQ(*newProvider(desk.reader).readFile(pathOf(worker)), contentsOf(worker, kRounds - 1));
    }
  }

 private:
  std::optional<Watch> watch_;
  CacheInspector inspector_{sandbox.cacheFolder(), *card().namedFile("", "cardcf")};
};
FOR_MODELS(Concurrency, model.name == "plus" || model.name == "fips" || model.name == "cc" || model.name == "net");

TEST_P(Concurrency, OfEightThreadsOnTwoReaders) {
  const Desk desks[] = {furnishDesk(reader()), furnishDesk(pcsc.addReader())};
  inThreads(kThreads, [&](size_t worker) { takeTurns(desks[worker % 2].reader.name(), worker); });
  for (size_t worker = 0; worker < kThreads; ++worker) expectWorkOf(worker, desks[worker % 2], kRounds);
}

// Transactions keep the threads of a reader apart before they reach the library. Here only its own mutex does.
TEST_P(Concurrency, OfThreadsThatTakeNoTransactions) {
  const Desk desks[] = {furnishDesk(reader()), furnishDesk(pcsc.addReader())};
  std::vector<Provider*> providers;
  for (size_t worker = 0; worker < kThreads; ++worker) providers.push_back(&newProvider(desks[worker % 2].reader));
  for (Provider* provider : providers) ASSERT_OK(provider->login(sim::kFactoryPin));
  {
    const ImportReplacement none(
        thisProgram(), "SCardBeginTransaction", +[] { return LONG{SCARD_E_NOT_TRANSACTED}; });
    const ImportReplacement slow(library(), "SCardTransmit", &transmitAfterOthers);
    inThreads(kThreads, [&](size_t worker) {
      for (size_t round = 0; round < kRounds; ++round) signAndWrite(*providers[worker], worker, round);
    });
  }
  for (size_t worker = 0; worker < kThreads; ++worker) expectWorkOf(worker, desks[worker % 2], 0);
}

TEST_P(Concurrency, OfTwoProcessesOnOneCard) {
  constexpr size_t kEach = 2;
  constexpr DWORD kPollMs = 10;
  const Desk desk = furnishDesk(reader());
  SecondProcess other = startSecondProcess(
      [](Guest& guest) {
        const std::string reader(guest.input.begin(), guest.input.end());
        inThreads(kEach, [&](size_t worker) { takeTurns(reader, kEach + worker); });
      },
      {.input = sim::bytesOf(reader().name())});

  // A process takes longer to start than these threads would to finish.
  for (Provider& onlooker = provider(); onlooker.readFile(kTallyFile)->size() == 1;) Sleep(kPollMs);
  inThreads(kEach, [&](size_t worker) { takeTurns(reader().name(), worker); });
  other.finish();
  for (size_t worker = 0; worker < 2 * kEach; ++worker) expectWorkOf(worker, desk, kRounds);

  Bytes order = *desk.card->namedFile("mscp", "tally");
  EXPECT_FALSE(std::is_partitioned(order.begin(), order.end(), [](size_t worker) { return worker >= kEach; }))
      << "the processes never met";
}

}  // namespace
}  // namespace support
