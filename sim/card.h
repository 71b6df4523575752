// What a simulated reader knows of the card in it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

enum class Protocol { kT0 = 1, kT1 = 2 };

// A card works on whole command units. The reader plays the transmission protocol around it: on T=0 it is the reader
// that holds an answer back behind 61xx and asks for the right length with 6Cxx.
class Card {
 public:
  virtual ~Card() = default;

  virtual Bytes atr() const = 0;
  virtual Protocol protocol() const = 0;

  // Power-up or warm reset: the card forgets its selection, its logins and its session keys.
  virtual void reset() = 0;

  // Runs one command. The result is the answer's data followed by the status word.
  virtual Bytes process(ByteView command) = 0;
};

}  // namespace sim
