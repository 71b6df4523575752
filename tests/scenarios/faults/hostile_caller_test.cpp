// Every entry, with each of its arguments wrong in turn. Any status will do, but for success where the memory is not
// there. VORNIK_CALL narrows a case to the calls whose names begin so.

#include <set>

#include "sim/provider/caller_heap.h"
#include "tests/scenarios/faults/entry_calls.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/ledger.h"
#include "tests/scenarios/faults/restartable_library.h"
#include "tests/scenarios/faults/settled_registry.h"
#include "tests/scenarios/faults/watch.h"
#include "tests/support/environment.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

enum class Situation { kLoggedIn, kNoLogin, kCardGone, kServer };

struct Sweep {
  const char* name;
  std::vector<EntryCall> (*calls)();
  const char* model;
  Situation situation;
  bool traced;
  size_t slices = 1;
  size_t slice = 0;
};

constexpr Sweep kSweeps[] = {
    {"LoggedIn", entryCalls, "plus", Situation::kLoggedIn, false, 3},
    {"LoggedInNet", entryCalls, "net", Situation::kLoggedIn, true, 3},
    {"NoLogin", entryCalls, "plus", Situation::kNoLogin, true},
    {"NoLoginNet", entryCalls, "net", Situation::kNoLogin, false},
    {"CardGone", entryCalls, "plus", Situation::kCardGone, false},
    {"Server", entryCalls, "plus", Situation::kServer, false},
    {"ServerTraced", entryCalls, "plus", Situation::kServer, true},
    {"Properties", propertyCalls, "plus", Situation::kLoggedIn, true, 2},
    {"PropertiesNet", propertyCalls, "net", Situation::kLoggedIn, false, 2},
    {"PropertiesServer", propertyCalls, "plus", Situation::kServer, false},
};

std::vector<Sweep> slices() {
  std::vector<Sweep> all;
  for (Sweep sweep : kSweeps) {
    for (; sweep.slice < sweep.slices; ++sweep.slice) all.push_back(sweep);
  }
  return all;
}

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name << sweep.slice; }

// Such a refusal comes before anything is done.
bool isRefusalOfArguments(sim::ResultCode status) {
  return status == SCARD_E_INVALID_PARAMETER || status == ERROR_REVISION_MISMATCH;
}

class HostileCallers : public Scenario, public testing::WithParamInterface<Sweep> {
 protected:
  void SetUp() override {
    useModel(GetParam().model);
    if (GetParam().traced) switchTracingOn(sandbox);
    reader().keepLog(false);
    library_.load();
    furnish(provider(), model());
    original_ = copyOf(card());
    unload();
  }

  void sweep(const EntryCall& call) {
    library_.load();
    setStage(call);
    const auto distortions = makeHonestly(call).distortions();
    for (const HostileCaller::Distortion& distortion : distortions) {
      HostileCaller caller(stage_->provider, stage_->server.data(), distortion);
      const sim::ResultCode status = make(call, caller, distortion.argument + " " + distortion.description);
      EXPECT_FALSE(status.ok() && distortion.mustBeRefused) << "success for " << Watch::currentStep();
    }
    makeHonestly(call);  // or the last distortions may have been refused for another reason
    callsMade += distortions.size();
    unload();
  }

  HostileCaller makeHonestly(const EntryCall& call) {
    HostileCaller caller(stage_->provider, stage_->server.data());
    const sim::ResultCode status = make(call, caller, "nothing wrong");
    EXPECT_TRUE(status.ok() || !mustSucceed(call)) << status << " for " << Watch::currentStep();
    return caller;
  }

  void setStage(const EntryCall& call) {
    releaseProviders();
    sim::Provider& server = serverProvider();
    if (situation() == Situation::kServer) {
      stage_.emplace(model(), server, server);
      return;
    }
    sandbox.clearCaches();
    swapCard(copyOf(*original_));
    stage_.emplace(model(), provider(), server);
    if (situation() != Situation::kNoLogin) {
      EXPECT_OK(login(call.has(EntryCall::kAsAdmin) ? ROLE_ADMIN : ROLE_USER));
    }
    if (situation() == Situation::kCardGone) reader().pull();
  }

  size_t callsMade = 0;

 private:
  static Situation situation() { return GetParam().situation; }

  void unload() {
    releaseProviders();
    library_.unload();
    EXPECT_LE(Ledger::blocks(Ledger::Source::kHeap), RestartableLibrary::kLastingBlocks)
        << "a leak up to " << Watch::currentStep();
    Ledger::reclaimBlocks();
  }

  bool mustSucceed(const EntryCall& call) const {
    if (situation() == Situation::kServer)
      return call.has(EntryCall::kServerOnly) || call.has(EntryCall::kAlsoOnServer);
    return situation() == Situation::kLoggedIn && !call.has(EntryCall::kServerOnly) && !call.has(EntryCall::kMayFail) &&
           (!call.has(EntryCall::kMdOnly) || model().kind == sim::CardKind::kMd);
  }

  bool spoilsStage(const EntryCall& call, sim::ResultCode status) const {
    if (status.ok()) return call.has(EntryCall::kChanges);
    if (isRefusalOfArguments(status) || status == SCARD_E_UNSUPPORTED_FEATURE) return false;
    if (situation() == Situation::kNoLogin) return status == SCARD_W_WRONG_CHV;
    return situation() == Situation::kLoggedIn;
  }

  sim::ResultCode make(const EntryCall& call, HostileCaller& caller, const std::string& fault) {
    Watch::step(call.name + ", " + fault + "; replay with " + replayCommand("VORNIK_CALL='" + call.name + "'"));
    const sim::ResultCode status = call.make(caller, *stage_);
    EXPECT_TRUE(status.ok() || sim::caller_heap::liveBlocks() == 0) << "a leak: " << Watch::currentStep();
    EXPECT_EQ(Ledger::locks(), 0) << Watch::currentStep();
    sim::caller_heap::releaseAll();
    if (spoilsStage(call, status)) setStage(call);
    return status;
  }

  RestartableLibrary library_;
  const Watch watch_{library()};
  const SettledRegistry registry_{library()};
  const Ledger ledger_{library()};
  std::shared_ptr<sim::InspectableCard> original_;
  std::optional<Stage> stage_;
};

INSTANTIATE_TEST_SUITE_P(, HostileCallers, testing::ValuesIn(slices()), testing::PrintToStringParamName());

TEST_P(HostileCallers, GetAStatus) {
  const std::vector<EntryCall> calls = GetParam().calls();
  for (size_t index = GetParam().slice; index < calls.size(); index += GetParam().slices) {
    if (calls[index].name.starts_with(getVariable("VORNIK_CALL"))) sweep(calls[index]);
  }
  std::cout << callsMade << " spoilt calls\n";
}

class EntryCalls : public Scenario {};

TEST_F(EntryCalls, LeaveOutNoEntry) {
  sim::Provider& server = serverProvider();
  std::set<void*> called;
  for (const EntryCall& call : entryCalls()) {
    sim::Provider& context = serverProvider();
    HostileCaller caller(context, server.data());
    call.make(caller, {model(), context, context});
    called.insert(caller.called().begin(), caller.called().end());
  }
  sim::caller_heap::releaseAll();

  const auto members = std::bit_cast<std::array<void*, sizeof(CARD_DATA) / sizeof(void*)>>(server.data());
  for (size_t index = offsetof(CARD_DATA, pfnCardDeleteContext) / sizeof(void*); index < members.size(); ++index) {
    EXPECT_TRUE(members[index] == nullptr || called.contains(members[index])) << "at offset " << index * sizeof(void*);
  }
}

}  // namespace
}  // namespace support
