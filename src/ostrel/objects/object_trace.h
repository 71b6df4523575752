// What the files of this folder share for tracing.
#pragma once

#include <optional>

#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kFormatModule{"osr_FormaFiles"};
inline constexpr TraceModule kFeatureModule{"osr_FormaFeaturest"};
inline constexpr TraceModule kHandlerModule = TraceModule{"osr_engine"}.api();

constexpr int tracedIndex(std::optional<size_t> index) { return index ? static_cast<int>(*index) : -1; }

}  // namespace vornik
