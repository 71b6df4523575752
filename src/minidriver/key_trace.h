// The trace modules of the card operations on keys.
#pragma once

#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kRsaModule{"cmRSA"};
inline constexpr TraceModule kEccModule{"cmECC"};

}  // namespace vornik
