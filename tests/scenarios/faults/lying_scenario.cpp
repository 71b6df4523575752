#include "tests/scenarios/faults/lying_scenario.h"

#include <chrono>

#include "tests/scenarios/faults/injection.h"
#include "tests/support/environment.h"

namespace support {
namespace {

constexpr size_t kErrandsPerRound = 4;
constexpr size_t kHonestSteps[] = {0, 1, 2, 2, 3};  // the first two bind and log in
constexpr size_t kAnswersPerLie[] = {2, 5, 12, 30};
constexpr size_t kLiesPerEndlessOne = 25;

uint64_t numberFrom(const char* variable, uint64_t otherwise) {
  const std::string value = getVariable(variable);
  return value.empty() ? otherwise : std::stoull(value);
}

sim::ResultCode injectKey(sim::Provider& provider, const sim::Model&) {
  if (provider.data().dwVersion < CARD_DATA_VERSION_SEVEN) return SCARD_E_UNSUPPORTED_FEATURE;
  sim::Provider server;
  sim::mustSucceed(server.acquire(), "CardAcquireContext in server mode");
  return injectKeyPair(provider, *encryptedKeyPair(server));
}

}  // namespace

std::vector<Errand> LyingScenario::allErrands() const {
  std::vector<Errand> errands = errandsFor(model());
  if (model().name == "plus" || model().name == "net") errands.push_back({"inject a key", injectKey});
  return errands;
}

void LyingScenario::prepare() {
  // With these the library looks into the certificates.
  sandbox.set("General", "EnableLogEvents", 1);
  sandbox.set("CertStore", "CalculateCertFriendlyName", 1);
  watch_.emplace(library());
  reader().keepLog(false);
  announce("furnish");
  furnish(provider(), model());
  releaseProviders();
  keepCard();
}

void LyingScenario::keepCard() { original_ = copyOf(card()); }

void LyingScenario::freshCard() {
  sandbox.clearCaches();
  swapCard(copyOf(*original_));
}

sim::ResultCode LyingScenario::visit(std::span<const Errand> errands) {
  announce("bind");
  sim::Provider& context = connect();
  sim::ResultCode result = context.acquire();
  if (result.ok()) {
    announce("log in");
    if (onPinPad && reader().keypad().linesLeft() == 0) reader().keypad().type({std::string(pin())});
    if (logsIn_) result = logInUser(context, model(), onPinPad);
    for (const Errand& errand : errands) {
      announce(errand.name);
      const sim::ResultCode status = errand.run(context, model());
      if (result.ok()) result = status;
    }
  }
  announce("release");
  releaseProviders();
  return result;
}

void LyingScenario::sweep(const char* unit, size_t rounds, const std::function<void()>& arrange) {
  const uint64_t firstSeed = numberFrom("VORNIK_SEED", 1);
  const std::chrono::seconds duration(numberFrom("VORNIK_SECONDS", 0));
  const auto end = std::chrono::steady_clock::now() + duration;
  rounds = numberFrom("VORNIK_ROUNDS", duration.count() > 0 ? 1 : rounds);

  const ModuleHeap heap(library());
  size_t played = 0;
  while (!HasFailure() && (played < rounds || std::chrono::steady_clock::now() < end)) {
    EXPECT_NO_THROW(playRound(firstSeed + played++, arrange)) << Watch::currentStep();
    EXPECT_EQ(ModuleHeap::blocks(), 0) << "a leak: " << Watch::currentStep();
  }

  round_ = "an honest visit after the rounds";
  freshCard();
  EXPECT_OK(visit(readingErrandsFor(model())));
  EXPECT_TRUE(mutations > 0 || played == 1) << "nobody lied";
  std::cout << played << " rounds, " << mutations << " mutated " << unit << "\n";
}

void LyingScenario::playRound(uint64_t seed, const std::function<void()>& arrange) {
  round_ = "replay with " + replayCommand("VORNIK_SEED=" + std::to_string(seed) + " VORNIK_ROUNDS=1");
  // Each sweep goes its own way from the same seed.
  chance = Mutator(seed + std::hash<std::string>()(replayCommand("")));
  const std::vector<Errand> choices = allErrands();
  std::vector<Errand> errands;
  while (errands.size() < kErrandsPerRound) errands.push_back(chance.pick(choices));
  answersPerLie_ = chance.pick(kAnswersPerLie);
  honestSteps_ = chance.pick(kHonestSteps);
  logsIn_ = !chance.oneIn(6);

  freshCard();
  arrange();
  visit(errands);
  honestSteps_ = SIZE_MAX;
  logsIn_ = true;
  lying_ = false;
  stuckOn_.reset();
}

void LyingScenario::announce(const char* step) {
  Watch::step(std::string("at \"") + step + "\"; " + round_);
  if (honestSteps_-- == 0) lying_ = true;
}

bool LyingScenario::liesNow() {
  if (!lying_ || stuckOn_ || !chance.oneIn(answersPerLie_)) return false;
  ++mutations;
  return true;
}

void LyingScenario::lie(sim::Answer& answer) {
  if (liesNow()) {
    if (!chance.oneIn(kLiesPerEndlessOne)) return chance.spoil(answer);
    stuckOn_ = chance.endlessAnswer(answer);
  }
  if (stuckOn_) answer = *stuckOn_;
}

}  // namespace support
