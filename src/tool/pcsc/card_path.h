// A file on a card, as the chain of file ids that leads to it.
#pragma once

#include <array>
#include <cstdint>

#include "tool/base/assertion.h"
#include "tool/base/format.h"

namespace vornik {

inline constexpr size_t SCARD_MAXPATH = 16;
inline constexpr char kCardPathSource[] = "TOOL\\cardPath";

struct SCARD_PATH {
  std::array<uint16_t, SCARD_MAXPATH> data{};
  size_t length = 0;
};

// Paths are ours, never the card's, so overfilling one is a fatal assertion.
constexpr void cardPathAppend(SCARD_PATH& path, uint16_t id) {
  coreAssert(path.length < SCARD_MAXPATH, kCardPathSource, "path->length<SCARD_MAXPATH");
  path.data[path.length++] = id;
}

// The path of one id; the empty path for 0.
constexpr SCARD_PATH cardPathInit(uint16_t id) {
  SCARD_PATH path;
  if (id != 0) cardPathAppend(path, id);
  return path;
}

// As it appears in cache keys and traces: "3f00_3000_0001".
using CardPathText = FixedString<5 * SCARD_MAXPATH>;
CardPathText cardPathToString(const SCARD_PATH& path);

}  // namespace vornik
