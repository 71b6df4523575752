// What the caches spare the card, what they must not hold, and what a card that is pulled leaves in them.
#include <gmock/gmock.h>

#include <ctime>
#include <functional>

#include "sim/common/random.h"
#include "sim/md/file_directory.h"
#include "sim/md/md_card.h"
#include "sim/net/net_card.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

using sim::Bytes;
using sim::bytesOf;

class Caching : public ModelScenario {
 protected:
  // How often the card has sent, in the clear or not, an answer as long as a block of a large file.
  size_t longAnswers() {
    return std::ranges::count_if(reader().commands(),
                                 [](const auto& exchange) { return exchange.answer.size() > 215; });
  }

  bool cacheFilesHold(const Bytes& contents) {
    for (const auto& file : std::filesystem::directory_iterator(sandbox.cacheFolder())) {
      const Bytes stored = readSharedFile(file.path());
      if (!std::ranges::search(stored, contents).empty()) return true;
    }
    return false;
  }
};
FOR_EVERY_MODEL(Caching);

TEST_P(Caching, ASecondReadAndASecondProcessLeaveTheFileOnTheCardAlone) {
  const Bytes contents = sim::randomBytes(600);
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", contents));
  releaseProviders();
  sandbox.clearCaches();

  reader().clearLog();
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
  const size_t cold = longAnswers();
  EXPECT_GT(cold, 0u);

  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
  EXPECT_EQ(inSecondProcess([](Guest& guest) { guest.output = *guest.provider.readFile("mscp/note"); }), contents);
  EXPECT_EQ(longAnswers(), cold);
}

TEST_P(Caching, AnotherProcessWriteIsSeenOnceTheMarkerHasChanged) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", "old"));
  ASSERT_STATUS(provider().readFile("mscp/more"), SCARD_E_FILE_NOT_FOUND);

  inSecondProcess([](Guest& guest) {
    ASSERT_OK(guest.provider.login(sim::kFactoryPin));
    ASSERT_OK(guest.provider.bump(sim::Provider::Freshness::kFiles));
    ASSERT_OK(guest.provider.writeFile("mscp/note", "newer"));
    ASSERT_OK(guest.provider.putFile("mscp/more", "more"));
  });
  waitForCachesToAge();
  EXPECT_EQ(*provider().readFile("mscp/note"), bytesOf("newer"));
  EXPECT_EQ(*provider().readFile("mscp/more"), bytesOf("more"));
}

TEST_P(Caching, AProtectedFileNeverReachesTheDisk) {
  const Bytes open = sim::randomBytes(32);
  const Bytes secret = sim::randomBytes(32);
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/open", open));
  ASSERT_OK(provider().putFile("mscp/secret", secret, UserReadWriteAc));
  EXPECT_TRUE(cacheFilesHold(open));
  EXPECT_FALSE(cacheFilesHold(secret));

  releaseProviders();
  ASSERT_OK(login());
  EXPECT_EQ(*provider().readFile("mscp/secret"), secret);
  EXPECT_FALSE(cacheFilesHold(secret));
}

// What only a logged-in user may read stays in the context's memory, from one call to the next.
class PrivateCache : public Caching {};
FOR_MODELS(PrivateCache, model.kind == sim::CardKind::kMd);

TEST_P(PrivateCache, KeepsAProtectedFileBetweenCalls) {
  const Bytes secret = sim::randomBytes(600);
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/secret", secret, UserReadWriteAc));
  releaseProviders();

  ASSERT_OK(login());
  reader().clearLog();
  EXPECT_EQ(*provider().readFile("mscp/secret"), secret);
  const size_t cold = longAnswers();
  EXPECT_GT(cold, 0u);
  EXPECT_EQ(*provider().readFile("mscp/secret"), secret);
  EXPECT_EQ(longAnswers(), cold);
}

// Without the client service, a process takes the card's marker from its own copy for a while. Another process that
// changes a file and the marker meanwhile must not have its change mixed with a write from an outdated copy.
class OutdatedCopy : public Scenario {
 protected:
  OutdatedCopy() { useModel("plus"); }
  sim::md::MdCard& md() { return cardAs<sim::md::MdCard>(); }

  // What another process does: it changes the file, and then the marker, as Windows does after each change.
  void changeElsewhere(sim::md::FileId id, const Bytes& contents) {
    md().setFile(id, contents);
    Bytes marker = *md().file(sim::md::file::kCardCache);
    ++marker.at(kFilesFreshness);
    md().setFile(sim::md::file::kCardCache, marker);
  }

  static constexpr size_t kFilesFreshness = 4;
};

TEST_F(OutdatedCopy, GetsNoPartOfAFileWrittenFromIt) {
  Bytes contents = sim::randomBytes(300);
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", contents));

  const Bytes elsewhere = sim::randomBytes(300);
  const auto id = sim::md::findInFileDirectory(*md().file(sim::md::file::kFileDirectory), "mscp", "note");
  ASSERT_TRUE(id);
  changeElsewhere(*id, elsewhere);

  ++contents[10];
  ASSERT_OK(provider().writeFile("mscp/note", contents));
  EXPECT_EQ(card().namedFile("mscp", "note"), contents);
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
}

TEST_F(OutdatedCopy, GetsNoPartOfAPinsPeriodAndKeepsTheOthers) {
  constexpr sim::md::FileId kPinPeriods = sim::md::file::kPinValidity;
  constexpr size_t kUserStart = 2;  // big-endian seconds, behind the user's two bytes of days
  constexpr size_t kAdminDays = 7;
  const auto userStart = [&](const Bytes& periods) {
    return static_cast<int64_t>(sim::fromBigEndian(sim::ByteView(periods).subspan(kUserStart, 4)));
  };
  ASSERT_OK(login());
  ASSERT_OK(provider().changePin(pin(), "730591"));  // the periods are in the cache now

  Bytes periods = *md().file(kPinPeriods);
  periods[kUserStart] ^= 0x40;  // a start of the user's PIN years away, which another host wrote
  periods[kAdminDays] ^= 0x10;
  changeElsewhere(kPinPeriods, periods);

  const int64_t before = std::time(nullptr);
  ASSERT_OK(provider().changePin("730591", pin()));
  const Bytes stored = *md().file(kPinPeriods);
  EXPECT_EQ(stored[kAdminDays], periods[kAdminDays]);
  EXPECT_GE(userStart(stored), before - 60);
  EXPECT_LE(userStart(stored), std::time(nullptr) + 60);
}

// A .NET card can hold a file with rights that no access condition of the interface stands for.
class NetCaching : public Caching {};
FOR_MODELS(NetCaching, model.isNet());

TEST_P(NetCaching, KeepsAFileWithOtherRightsOffTheDisk) {
  using sim::net::kExecute, sim::net::kRead, sim::net::kWrite;
  const Bytes secret = sim::randomBytes(32);
  const sim::net::File onlyRunByEveryone{{kRead | kWrite, kRead | kWrite, kExecute}, secret};
  sim::net::FileSystem& files = cardAs<sim::net::NetCard>().service().storage.files;
  files.createFile("mscp\\odd", onlyRunByEveryone, sim::net::kAdminBit);
  ASSERT_OK(login());
  EXPECT_EQ(*provider().readFile("mscp/odd"), secret);
  EXPECT_FALSE(cacheFilesHold(secret));
}

// Enough files that the list of an MD card takes several commands to change.
class PulledCard : public ModelScenario {
 protected:
  static constexpr int kBystanders = 24;
  static std::string bystander(int number) { return "f" + std::to_string(number); }

  void SetUp() override {
    ASSERT_OK(login());
    ASSERT_OK(provider().putFile("mscp/target", before));
    for (int i = 0; i < kBystanders; ++i) ASSERT_OK(provider().putFile("mscp/" + bystander(i), bystander(i)));
  }

  // Pulls the card after the first command of `operation`, then after the second, and so on. `prepare` must succeed on
  // whatever that leaves.
  void sweep(const std::function<void()>& prepare, const std::function<sim::ResultCode()>& operation) {
    for (size_t command = 1; !HasFailure(); ++command) {
      SCOPED_TRACE(command);
      ASSERT_OK(login());
      prepare();
      reader().interruptAt(command, sim::Reader::Mishap::kPulled, sim::Reader::Moment::kAfterTheCardRanIt);
      const sim::ResultCode status = operation();
      if (reader().cancelInterruption()) {
        EXPECT_OK(status);
        return;
      }
      reader().reinsert();
      expectTheCardsOwnFiles();
    }
  }

  void expectTheCardsOwnFiles() {
    const std::vector<std::string> listed = *provider().listFiles("mscp");
    for (int i = 0; i < kBystanders; ++i) {
      EXPECT_EQ(std::ranges::count(listed, bystander(i)), 1) << bystander(i);
      EXPECT_EQ(card().namedFile("mscp", bystander(i)), bytesOf(bystander(i)));
    }
    const auto read = provider().readFile("mscp/target");
    const auto stored = card().namedFile("mscp", "target");
    ASSERT_EQ(read.ok(), stored.has_value());
    // The list of an MD card may still have the size from before a resize.
    EXPECT_EQ(read.value, sim::paddedTo(stored.value_or(Bytes()), read.value.size()));
  }

  void restoreTarget() {
    if (!card().namedFile("mscp", "target")) sim::mustSucceed(provider().createFile("mscp/target"), "creating");
    ASSERT_OK(provider().writeFile("mscp/target", before));
    ASSERT_EQ(*provider().readFile("mscp/target"), before);
  }

  const Bytes before = sim::randomBytes(500);
};
FOR_MODELS(PulledCard, model.name == "plus" || model.name == "net");

TEST_P(PulledCard, InAWriteLeavesNoCacheThatDisagrees) {
  for (const size_t size : {before.size(), before.size() + 200}) {
    const Bytes after = sim::randomBytes(size);
    sweep([&] { restoreTarget(); }, [&] { return provider().writeFile("mscp/target", after); });
    EXPECT_EQ(*provider().readFile("mscp/target"), after);
  }
}

TEST_P(PulledCard, InACreationOrDeletionKeepsTheOtherFiles) {
  // The target goes to the front of the list each time, so that all the other records have to move.
  const auto putTargetFirst = [&] {
    restoreTarget();
    for (int i = 0; i < kBystanders; ++i) {
      ASSERT_OK(provider().deleteFile("mscp/" + bystander(i)));
      ASSERT_OK(provider().putFile("mscp/" + bystander(i), bystander(i)));
    }
  };
  sweep(putTargetFirst, [&] { return provider().deleteFile("mscp/target"); });

  const auto removeTarget = [&] {
    if (provider().fileInfo("mscp/target").ok()) sim::mustSucceed(provider().deleteFile("mscp/target"), "deleting");
  };
  sweep(removeTarget, [&] { return provider().createFile("mscp/target", 20); });
}

}  // namespace
}  // namespace support
