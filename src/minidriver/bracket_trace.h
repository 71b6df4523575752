// The trace module of the call bracket and the token's binding.
#pragma once

#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kBracketModule{"cmToken"};

}  // namespace vornik
