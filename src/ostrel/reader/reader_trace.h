// The trace module of the applet's selection and of the operations on special readers.
#pragma once

#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kSpecialModule{"osr_special"};

}  // namespace vornik
