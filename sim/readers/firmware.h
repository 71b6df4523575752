// What a reader answers by itself: the features of PC/SC part 10, by control call or by pseudo-command, and the
// commands of a signing reader and of a token's chip.
#pragma once

#include <optional>

#include "sim/readers/keypad.h"
#include "sim/readers/kinds.h"
#include "sim/readers/signing_unit.h"
#include "sim/readers/token_chip.h"

namespace sim {

class Firmware {
 public:
  explicit Firmware(const ReaderKind& kind) : kind_(kind) {}

  Keypad& keypad() { return keypad_; }
  SigningUnit& signingUnit() { return signingUnit_; }

  // Turns into another kind, under the same name, once it has listed its features `queries` more times.
  void become(const ReaderKind& kind, size_t queries = 0);

  // Nothing for a call that the reader refuses.
  std::optional<Bytes> control(uint32_t code, ByteView input, Card& card);

  // Nothing for a command that is the card's to answer.
  std::optional<Bytes> pseudoCommand(ByteView command, Card& card);

 private:
  Bytes features() const;
  Bytes answerFeatureQuery();
  Bytes properties() const;
  std::optional<Bytes> runFeature(uint32_t feature, ByteView input, Card& card);
  Bytes runPseudoFeature(const Command& command, Card& card);

  ReaderKind kind_;
  std::optional<ReaderKind> nextKind_;
  size_t featureQueries_ = 0;
  size_t changeAtQuery_ = 0;

  Keypad keypad_;
  SigningUnit signingUnit_;
  TokenChip tokenChip_;
};

}  // namespace sim
