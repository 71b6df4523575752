// Seeded chance, and the ways in which it spoils well-formed bytes.
#pragma once

#include <iterator>
#include <random>

#include "sim/common/command.h"

namespace support {

class Mutator {
 public:
  explicit Mutator(uint64_t seed) : random_(seed) {}

  size_t below(size_t limit) { return random_() % limit; }
  bool oneIn(size_t times) { return below(times) == 0; }
  auto& pick(auto& choices) { return *std::next(std::begin(choices), below(std::size(choices))); }

  // Both always change something.
  void spoil(sim::Bytes& bytes);
  void spoil(sim::Answer& answer);

  // One of those with which a card can keep its host asking for ever.
  sim::Answer endlessAnswer(const sim::Answer& honest);

 private:
  void change(sim::Bytes& bytes);
  void resize(sim::Bytes& bytes);
  void resizeWithLengths(sim::Bytes& bytes);
  size_t position(const sim::Bytes& bytes);
  uint8_t byte();

  std::mt19937_64 random_;
};

}  // namespace support
