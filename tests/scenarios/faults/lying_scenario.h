// The fixture of the sweeps in which the world lies to the library. A sweep is a run of rounds. Each round has a seed,
// a copy of the same furnished card and a context of its own, and goes on a few errands while one party lies. Any
// status will do; a trap, an assertion, a hang, a leak or a malformed output will not, nor any harm to the next, honest
// card.
//
// VORNIK_SEED is the seed of the first round. VORNIK_ROUNDS or VORNIK_SECONDS says how long to go on.
#pragma once

#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/mutator.h"
#include "tests/scenarios/faults/watch.h"
#include "tests/support/module_heap.h"
#include "tests/support/scenario.h"

namespace support {

class LyingScenario : public ModelScenario {
 protected:
  // Furnishes the card. From then on `freshCard` puts in a copy of it, as it is after `keepCard`, with no cache file.
  void prepare();
  void keepCard();
  void freshCard();

  std::vector<Errand> allErrands() const;

  // Binds and logs in, whatever comes of it, and then does the errands. Gives the first failure.
  sim::ResultCode visit(std::span<const Errand> errands);

  // `arrange` begins each round, once its card is in the reader. `unit` names what `mutations` counts.
  void sweep(const char* unit, size_t rounds, const std::function<void()>& arrange);

  // For the hooks through which a party answers. A round is honest up to some step, and then lies now and again.
  bool liesNow();
  void lie(sim::Answer& answer);

  Mutator chance{0};
  size_t mutations = 0;
  bool onPinPad = false;

 private:
  void playRound(uint64_t seed, const std::function<void()>& arrange);
  void announce(const char* step);

  std::optional<Watch> watch_;
  std::shared_ptr<sim::InspectableCard> original_;

  std::string round_ = "an honest visit";
  size_t honestSteps_ = SIZE_MAX;
  bool logsIn_ = true;
  std::atomic<bool> lying_ = false;
  size_t answersPerLie_ = 1;
  std::optional<sim::Answer> stuckOn_;
};

}  // namespace support
