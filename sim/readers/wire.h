// The time that bytes spend between a reader and its card.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Returns, to within microseconds, when a serial wire would have carried that many bytes.
void waitForWire(size_t bytes, uint32_t bitsPerSecond);

}  // namespace sim
