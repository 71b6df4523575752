// Each write is cut off at its first command, at its second, and so on until it gets through. Every command meets a
// pull and a reset, one before and one after the card ran it. VORNIK_CUT=all adds the other two, and a failure prints
// the value that replays its cut alone.
#include <gmock/gmock.h>

#include <fstream>

#include "sim/common/bytes.h"
#include "tests/scenarios/faults/facts.h"
#include "tests/scenarios/faults/watch.h"
#include "tests/scenarios/faults/writes.h"
#include "tests/support/environment.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using Mishap = sim::Reader::Mishap;
using Moment = sim::Reader::Moment;
using CacheFiles = std::map<fs::path, sim::Bytes>;
using testing::IsEmpty;

constexpr const char* kModels[] = {"plus", "cc", "net"};
constexpr size_t kMaxCommands = 500;

struct Cut {
  Mishap mishap;
  Moment moment;
  const char* name;
  size_t turn;  // 1 for the odd commands, 0 for the even ones

  // An old value can only stay behind in a cache that held it, when the card has taken a command unheard. Empty caches
  // add the reads that fill them, and a read is cut off the same before and after.
  bool needsWarmCaches() const { return moment == Moment::kAfterTheCardRanIt; }
};

constexpr Cut kCuts[] = {
    {Mishap::kPulled, Moment::kBeforeTheCardRunsIt, "pulledBefore", 1},
    {Mishap::kPulled, Moment::kAfterTheCardRanIt, "pulledAfter", 0},
    {Mishap::kReset, Moment::kBeforeTheCardRunsIt, "resetBefore", 0},
    {Mishap::kReset, Moment::kAfterTheCardRanIt, "resetAfter", 1},
};

struct Case {
  const char* model;
  const Write* write;
  std::span<const Cut> cuts;
};

void PrintTo(const Case& each, std::ostream* out) {
  *out << each.write->name << "_" << each.model;
  if (each.cuts.size() == 1) *out << "_" << each.cuts.front().name;
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const char* model : kModels) {
    for (const Write& write : writes()) {
      if (!write.suits(*sim::findModel(model))) continue;
      // A key of the static profile takes hundreds of commands, which are too many for one case.
      const bool isLong = sim::findModel(model)->isStaticProfile() && write.object == std::string_view("key");
      const size_t share = isLong ? 1 : std::size(kCuts);
      for (size_t first = 0; first < std::size(kCuts); first += share) {
        cases.push_back({model, &write, std::span(kCuts).subspan(first, share)});
      }
    }
  }
  return cases;
}

// Those of `facts` that are no part of `object`.
Facts outside(const Facts& object, Facts facts) {
  std::erase_if(facts, [&](const auto& fact) { return object.contains(fact.first); });
  return facts;
}

// Those of `facts` that are not as `truth` has them.
Facts disagreements(Facts truth, const Facts& facts) {
  std::erase_if(truth, [](const auto& fact) { return fact.first.starts_with(kSignature); });
  Facts wrong = changes(truth, facts);
  for (auto& [name, value] : wrong) value += ", not " + (truth.contains(name) ? truth.at(name) : kAbsent);
  return wrong;
}

class CutOff : public Scenario, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    sim::Model quick = *sim::findModel(GetParam().model);
    quick.channelCurveBits = std::min<size_t>(quick.channelCurveBits, kCurveBits);  // a channel is opened for every cut
    useModel(quick);
    sandbox.set("General", "Silent", 1);
    watch_.emplace(library());
    furnishForWrites(provider(), model());
    write().arrange({provider(), model(), card()});
    furnished_ = copyOf(card());
    storedBefore_ = storedOn(card());
    seenBefore_ = surveyCopy({});
    startOver(false);
    survey(provider(), model(), card());
    warmCaches_ = cacheFiles();

    if (write().firstHalf) learnChanges(write().firstHalf);
    learnChanges(write().run);
    ASSERT_THAT(written_, testing::Contains(testing::Key(testing::StartsWith(write().object))));
  }

  // False when the write needs fewer commands.
  bool cutAt(const Cut& cut, size_t command) {
    startOver(cut.needsWarmCaches());
    reader().interruptAt(command, cut.mishap, cut.moment);
    const sim::ResultCode status = runWrite();
    if (reader().cancelInterruption()) {
      EXPECT_OK(status);
      return false;
    }
    if (cut.mishap == Mishap::kPulled) reader().reinsert();

    if (status.ok()) expectWritten();
    expectOthersIntact();
    if (isHalfLinked()) {
      // The library then lets nobody log in, on purpose, until the change has been asked for again.
      expectCachesToAgree();
      expectWriteCanBeFinished();
      expectOthersUsable();
    } else {
      expectOthersUsable();
      expectNoEmptyClaimOfLogin();
      expectCachesToAgree();
      expectWriteCanBeFinished();
    }
    return true;
  }

 private:
  const Write& write() const { return *GetParam().write; }
  sim::ResultCode runWrite() { return write().run({provider(), model(), card()}); }

  // The counters are estimates, and take a command of their own.
  Facts storedChanges() { return outside({{kCounters, ""}}, withoutChance(changes(storedBefore_, storedOn(card())))); }

  CacheFiles cacheFiles() const {
    CacheFiles files;
    for (const fs::path& path : fs::directory_iterator(sandbox.cacheFolder())) files[path] = readSharedFile(path);
    return files;
  }

  void setCacheFiles(const CacheFiles& files) const {
    sandbox.clearCaches();
    for (const auto& [path, bytes] : files) {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    }
  }

  bool isHalfLinked() {
    const Facts changed = storedChanges();
    return changed.contains(kPinLinks) && changes(written_, changed).contains(kPinLinks);
  }

  // The object is whatever an undisturbed write changes.
  void learnChanges(sim::ResultCode (*run)(const Write::World&)) {
    startOver(false);
    sim::mustSucceed(run({provider(), model(), card()}), "the undisturbed write");
    written_ = storedChanges();
    object_.insert(written_.begin(), written_.end());
    seenObject_.merge(changes(seenBefore_, surveyCopy({})));
  }

  void startOver(bool warmCaches) {
    swapCard(copyOf(*furnished_));
    setCacheFiles(warmCaches ? warmCaches_ : CacheFiles());
    sim::mustSucceed(login().status, "logging in");
    if (warmCaches) sim::mustSucceed(provider().readFile(kPrivateFile).status, "filling the private cache");
  }

  // By a new context that finds those cache files, of a copy of the card, in a reader that the library has never seen.
  // Without any, this is the truth. Most cuts leave things as some other cut did, so the answers are kept.
  const Facts& surveyCopy(const CacheFiles& files) {
    const auto [known, isNew] = surveys_.try_emplace({storedOn(card()), files});
    if (!isNew) return known->second;

    const CacheFiles present = cacheFiles();
    setCacheFiles(files);
    const auto copy = copyOf(card());
    sim::Reader& reader = pcsc.addReader(sim::kPlainReader);
    reader.insert(copy);
    {
      sim::Provider newcomer(reader.name());
      sim::mustSucceed(newcomer.acquire(), "binding the card");
      known->second = survey(newcomer, model(), *copy, files.empty() ? Depth::kUsingKeys : Depth::kReading);
    }
    setCacheFiles(present);
    return known->second;
  }

  void expectWritten() { EXPECT_THAT(changes(written_, storedChanges()), IsEmpty()) << "after a success"; }

  void expectOthersIntact() {
    const Facts changed = storedChanges();
    EXPECT_THAT(outside(object_, changed), IsEmpty()) << "on the card";
    for (const auto& [name, value] : changed) {
      if (!name.starts_with("PIN") || !written_.contains(name)) continue;
      EXPECT_EQ(value, written_.at(name)) << name << " is neither the old nor the new one";
    }
  }

  void expectOthersUsable() {
    EXPECT_THAT(outside(seenObject_, changes(seenBefore_, surveyCopy({}))), IsEmpty()) << "as a program sees the card";
  }

  // A call that recovered from the reset leaves the user's PIN cached, and the library logs in again when it must.
  void expectNoEmptyClaimOfLogin() {
    const bool readsPrivateFile = provider().readFile(kPrivateFile).ok();
    EXPECT_LE(readsPrivateFile, card().isLoggedIn(sim::kUser) || card().isLoggedIn(sim::kAdmin));
    const PIN_SET claimed = *provider().authenticatedRoles();
    if (IS_PIN_SET(claimed, ROLE_USER) && !card().isLoggedIn(sim::kUser))
      provider().sign(kRsaKey, sim::Hash::kSha256, sim::digest(sim::Hash::kSha256, {}));
    for (sim::Role role = sim::kUser; role <= model().roles; ++role) {
      EXPECT_LE(IS_PIN_SET(claimed, role), card().isLoggedIn(role)) << "role " << role;
    }
  }

  void expectCachesToAgree() {
    const Facts& truth = surveyCopy({});
    if (const CacheFiles files = cacheFiles(); !files.empty()) {
      EXPECT_THAT(disagreements(truth, surveyCopy(files)), IsEmpty()) << "in the cache file";
    }
    EXPECT_THAT(disagreements(truth, survey(provider(), model(), card())), IsEmpty()) << "in the context";
  }

  void expectWriteCanBeFinished() {
    // A PIN has been changed even if its date was not renewed.
    const auto unfinished = [&] { return outside({{kPinDates, ""}}, changes(written_, storedChanges())); };
    if (unfinished().empty()) return;
    EXPECT_OK(runWrite()) << "at the second attempt";
    EXPECT_THAT(unfinished(), IsEmpty()) << "after the second attempt";
  }

  std::optional<Watch> watch_;
  std::shared_ptr<sim::InspectableCard> furnished_;
  Facts storedBefore_;
  Facts written_;
  Facts object_{{kPinLinks, ""}};  // which notes that a linked change is under way
  Facts seenBefore_;
  Facts seenObject_{{kFreeMemory, ""}};
  CacheFiles warmCaches_;
  std::map<std::pair<Facts, CacheFiles>, Facts> surveys_;
};

INSTANTIATE_TEST_SUITE_P(, CutOff, testing::ValuesIn(allCases()), testing::PrintToStringParamName());

TEST_P(CutOff, LeavesTheCardAndTheCachesSound) {
  const std::string wanted = getVariable("VORNIK_CUT");
  size_t cuts = 0;
  for (const Cut& cut : GetParam().cuts) {
    for (size_t command = 1; command <= kMaxCommands && !HasFailure(); ++command) {
      const std::string name = cut.name + std::to_string(command);
      if (wanted.empty() ? command % 2 != cut.turn : wanted != "all" && wanted != name) continue;
      Watch::step(replayCommand("VORNIK_CUT=" + name));
      SCOPED_TRACE(Watch::currentStep());
      if (!cutAt(cut, command)) break;
      ASSERT_LT(command, kMaxCommands - 1) << "the write never gets through";
      ++cuts;
    }
  }
  EXPECT_GT(cuts, 0U);
  std::printf("%zu cuts\n", cuts);
}

class CutOffMarker : public ModelScenario {};
FOR_MODELS(CutOffMarker, std::ranges::count(kModels, model.name) != 0);

// Every process takes the service's word for the marker, and a reset is no event that would tell the service.
TEST_P(CutOffMarker, IsNotLeftStaleInTheService) {
  sim::ClientService& service = startService();
  for (size_t command = 1;; ++command) {
    SCOPED_TRACE(command);
    ASSERT_OK(login());
    ASSERT_OK(provider().bump(sim::Provider::Freshness::kFiles));  // so that the next takes as many commands each time
    ASSERT_THAT(service.state().markers, testing::SizeIs(1));
    reader().interruptAt(command, Mishap::kReset, Moment::kAfterTheCardRanIt);
    provider().bump(sim::Provider::Freshness::kFiles);
    for (const auto& [name, marker] : service.state().markers) {
      EXPECT_EQ(marker, sim::paddedTo(*card().namedFile("", "cardcf"), marker.size()));
    }
    if (reader().cancelInterruption()) break;
  }
}

}  // namespace
}  // namespace support
