// Command units and their answers, as a card sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/card.h"
#include "sim/common/status.h"

namespace sim {

// The longest answer that a one-byte Le can ask for.
inline constexpr size_t kMaxShortAnswer = 256;

struct Command {
  uint8_t cla = 0;
  uint8_t ins = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;
  Bytes data = {};
  std::optional<size_t> le = {};  // an Le field of zero reads as 256, or as 65536 in the extended form

  uint16_t parameters() const { return static_cast<uint16_t>(p1 << 8 | p2); }
};

struct Answer {
  Bytes data = {};
  StatusWord status = sw::kOk;
};

// Takes the four cases of ISO 7816-4, short or extended. Anything else is refused as being of the wrong length.
Command parseCommand(ByteView unit);

// The data followed by the status word.
Bytes encodeAnswer(const Answer& answer);

}  // namespace sim
