// A small generator that spreads handle values. It is predictable: never use it for a secret.
#pragma once

#include <cstdint>

namespace vornik {

// 0 to 32767.
uint32_t toolRand();

}  // namespace vornik
