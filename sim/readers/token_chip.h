// The reader chip of a USB token, which tells of the hardware through vendor and escape control calls.
#pragma once

#include <optional>

#include "sim/card.h"

namespace sim {

struct TokenChip {
  uint16_t product = 0x0700;
  uint16_t version = 0x0C04;
  uint32_t build = 345;

  // Entries of tag, length and value. At first: an identifier, the hardware version 15.0.0.2 and a product name.
  Bytes configuration = {1, 4, 0x12, 0x34, 0xAB, 0xCD, 3, 4, 15, 0, 0, 2, 7, 5, 'T', 'o', 'k', 'e', 'n'};

  // Nothing for a call that the chip does not know.
  std::optional<Bytes> control(uint32_t code, ByteView input) const;
};

}  // namespace sim
