// The trace module of every handler in the engines' minidriver tables.
#pragma once

#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kTableModule{"osr_md"};

}  // namespace vornik
