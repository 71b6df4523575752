// Random bytes for keys, challenges and serial numbers.
#pragma once

#include <cstddef>

#include "sim/card.h"

namespace sim {

Bytes randomBytes(size_t count);

}  // namespace sim
