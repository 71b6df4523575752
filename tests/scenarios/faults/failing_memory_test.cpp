// Refuses the library its first, second, third... allocation, until a life passes untouched. A life is: load, bind, log
// in, a few steps, release, unload. The step that meets the refusal may fail, but it may not pass the lack of memory
// off as a fact about the card. It is then done again, and must work. Every step that succeeds must give what it gives
// in an untouched life. No step may leave a lock held, and no life a block.
//
// Most allocations come from a place that has been refused before, and are passed over unless VORNIK_EXHAUSTIVE is set.
// VORNIK_ALLOCATION runs the one life in which that allocation is refused.

#include "sim/provider/caller_heap.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/ledger.h"
#include "tests/scenarios/faults/lives.h"
#include "tests/scenarios/faults/restartable_library.h"
#include "tests/scenarios/faults/settled_registry.h"
#include "tests/scenarios/faults/watch.h"
#include "tests/support/environment.h"
#include "tests/support/module_heap.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

using enum Ledger::Shortage;
using enum Ledger::Source;

struct Sweep {
  const char* name;
  const Life& life;
  const char* model;
  Ledger::Shortage shortage = kOnce;
  bool traced = false;
};

const Sweep kSweeps[] = {
    {"Whole", kWholeLife, "plus"},
    {"WholeFips", kWholeLife, "fips"},
    {"WholeNet", kWholeLife, "net"},
    {"WholeTraced", kWholeLife, "virtual", kOnce, true},
    {"WholeLasting", kWholeLife, "plus", kLasting},
    {"WholeLastingNet", kWholeLife, "net", kLasting},
    {"Reading", kReadingLife, "plus"},
    {"ReadingNet", kReadingLife, "net"},
    {"Enrolling", kEnrollingLife, "plus"},
    {"EnrollingNet", kEnrollingLife, "net"},
    {"Curves", kCurveLife, "plus"},
    {"Pins", kPinLife, "plus"},
    {"PinsNet", kPinLife, "net6"},
    {"Injection", kInjectionLife, "plus"},
    {"InjectionNet", kInjectionLife, "net"},
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

// Windows would act on these: create the file again, reuse the container, or tell the user that the PIN is wrong.
bool speaksOfTheCard(sim::ResultCode status) {
  constexpr sim::ResultCode kVerdicts[] = {SCARD_E_FILE_NOT_FOUND, SCARD_E_DIR_NOT_FOUND, SCARD_E_NO_KEY_CONTAINER,
                                           ERROR_FILE_EXISTS,      SCARD_W_WRONG_CHV,     SCARD_W_CHV_BLOCKED};
  return std::ranges::find(kVerdicts, status) != std::end(kVerdicts);
}

class FailingMemory : public Scenario, public testing::WithParamInterface<Sweep> {
 protected:
  void SetUp() override {
    useModel(GetParam().model);
    if (GetParam().traced) switchTracingOn(sandbox);
    reader().keepLog(false);
    library_.load();
    furnish(provider(), model());
    releaseProviders();
    library_.unload();
    Ledger::reclaimBlocks();
    original_ = copyOf(card());
    live(SIZE_MAX);
  }

  // Tells whether the life got as far as that allocation.
  bool live(size_t allocation) {
    sandbox.clearCaches();
    std::filesystem::remove_all(sandbox.logFolder());
    swapCard(copyOf(*original_));
    context_ = &connect();
    Ledger::watch(context_->data());

    const Life& life = GetParam().life;
    Ledger::refuseAt(life.includesStart ? allocation : SIZE_MAX, GetParam().shortage);
    const bool started = start();
    const bool setUpWasShort = Ledger::refusedFrom(kRuntime);
    if (started) {
      if (!life.includesStart) Ledger::refuseAt(allocation, GetParam().shortage);
      for (const Step& step : life.steps) perform(step);
    }
    end(setUpWasShort);
    return Ledger::hasRefused();
  }

 private:
  static void announce(const char* step) {
    Watch::step(std::string("at \"") + step + "\"; replay with " +
                replayCommand(std::string(Ledger::kReplayVariable) + "=" + std::to_string(Ledger::refusedNumber())));
  }

  std::string where() const {
    announce(step_);
    return Watch::currentStep() + "\nrefused: " + Ledger::refusal();
  }

  // What the attach or libcrypto's own set-up could not get stays missing until the next load, so that such a life may
  // end with its bind, or with the first login, whose channel is the first to ask libcrypto for a curve.
  bool start() {
    announce(step_ = "load");
    library_.load();
    const bool attachWasShort = Ledger::hasRefused();
    announce(step_ = kBind.name);
    sim::Result<sim::Bytes> bound = attempt(kBind);
    if (!bound.ok() && attachWasShort) {
      EXPECT_STATUS(bound, ERROR_OUTOFMEMORY) << where();
      return false;
    }
    if (!bound.ok()) bound = attemptAgain(kBind, bound.status);
    if (!bound.ok() && Ledger::refusedFrom(kRuntime)) return false;
    check(kBind, bound);
    return bound.ok() && logIn();
  }

  bool logIn() {
    announce(step_ = kLogIn.name);
    sim::Result<sim::Bytes> result = attempt(kLogIn);
    if (!result.ok()) {
      EXPECT_TRUE(Ledger::hasRefused() && !speaksOfTheCard(result.status)) << result.status << " " << where();
      Ledger::stopRefusing();
      result = attempt(kLogIn);
      if (!result.ok() && Ledger::refusedFrom(kRuntime)) return false;
    }
    check(kLogIn, result);
    return result.ok();
  }

  // Letting go needs no memory.
  void end(bool setUpWasShort) {
    announce(step_ = "release");
    if (context_->data().pvVendorSpecific != nullptr) {
      EXPECT_OK(context_->release()) << where();
    }
    releaseProviders();
    const size_t pages = Ledger::blocks(kPages);  // an unload frees them, whatever they still hold
    announce(step_ = "unload");
    library_.unload();
    Ledger::stopRefusing();
    checkNothingIsLeft(pages, setUpWasShort);
  }

  // A reader's state lasts, and with it the keys of its channel. They go to the heap when there are no pages for them.
  void checkNothingIsLeft(size_t pages, bool setUpWasShort) {
    EXPECT_EQ(Ledger::locks(), 0) << where();
    EXPECT_EQ(sim::caller_heap::liveBlocks(), 0U) << where();

    const size_t heap = Ledger::blocks(kHeap);
    const size_t runtime = Ledger::blocks(kRuntime);
    const std::string origins = Ledger::reclaimBlocks();
    if (!lasting_) {
      lasting_ = {heap, pages};
      EXPECT_LE(heap, RestartableLibrary::kLastingBlocks) << "a leak " << where() << origins;
    }
    const size_t keysOnHeap = Ledger::refusedFrom(kPages) && lasting_->pages > 0 ? 1 : 0;
    EXPECT_LE(heap, lasting_->heap + keysOnHeap) << "a leak " << where() << origins;
    EXPECT_LE(pages, lasting_->pages) << "a protected buffer leaks " << where();
    // libcrypto loses blocks when its own set-up fails. The lives whose refusals begin later hold it to account.
    EXPECT_TRUE(runtime == 0 || setUpWasShort) << "a leak " << where() << origins;
  }

  sim::Result<sim::Bytes> attempt(const Step& step) {
    const sim::Result<sim::Bytes> result = step.run({*context_, model(), card()});
    EXPECT_EQ(Ledger::locks(), 0) << where();
    return result;
  }

  sim::Result<sim::Bytes> attemptAgain(const Step& step, sim::ResultCode failure) {
    EXPECT_TRUE(Ledger::hasRefused() && !speaksOfTheCard(failure)) << failure << " " << where();
    Ledger::stopRefusing();
    if (&step != &kBind) {
      EXPECT_OK(attempt(kLogIn)) << "afterwards, " << where();  // a failed refresh ends every login
    }
    return attempt(step);
  }

  void check(const Step& step, const sim::Result<sim::Bytes>& result) {
    ASSERT_TRUE(result.ok()) << result.status << " even with memory, " << where();
    EXPECT_TRUE(result.value == untouched_.try_emplace(&step, result.value).first->second)
        << "a wrong result " << where();
  }

  void perform(const Step& step) {
    announce(step_ = step.name);
    const sim::Result<sim::Bytes> result = attempt(step);
    check(step, result.ok() ? result : attemptAgain(step, result.status));
  }

  RestartableLibrary library_;
  const Watch watch_{library()};
  const SettledRegistry registry_{library()};
  const Ledger ledger_{library()};
  std::shared_ptr<sim::InspectableCard> original_;

  std::map<const Step*, sim::Bytes> untouched_;
  struct Lasting {
    size_t heap;
    size_t pages;
  };
  std::optional<Lasting> lasting_;

  const char* step_ = "";
  sim::Provider* context_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(, FailingMemory, testing::ValuesIn(kSweeps), testing::PrintToStringParamName());

TEST_P(FailingMemory, GivesAStatusAndLeavesNothingBehind) {
  ASSERT_FALSE(HasFailure()) << "even an untouched life fails";
  if (const std::string only = getVariable(Ledger::kReplayVariable); !only.empty()) {
    live(std::stoull(only));
    return;
  }
  const int handles = openHandleCount();
  size_t lives = 0;
  if (getVariable("VORNIK_EXHAUSTIVE").empty()) Ledger::skipKnownPlaces();
  for (size_t next = 1; live(next) && !HasFailure(); next = Ledger::refusedNumber() + 1) ++lives;
  EXPECT_GT(lives, 0U);
  EXPECT_EQ(settledHandleCount(handles), handles);
  std::cout << lives << " refusals\n";
}

}  // namespace
}  // namespace support
