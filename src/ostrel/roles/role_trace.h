// The trace modules of the roles' files.
#pragma once

#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kRolesModule{"osr_roles"};
inline constexpr TraceModule kLinksModule{"osr_rolesLink"};
inline constexpr TraceModule kPolicyModule{"osr_rolesPP"};

// As an assertion names it.
inline constexpr char kRolesSource[] = "Ostrel\\osr_roles";

}  // namespace vornik
