// The process's PATH, in which Windows looks for the libraries that another library needs.
#pragma once

#include <array>

#include "tool/base/format.h"

namespace vornik {

// Terminated.
using WidePath = std::array<wchar_t, kMaxPath>;

// Makes the path canonical, full and long. False, and no change, when it does not exist.
bool canonicalizePath(WidePath& path);

// Puts the folder first in PATH, unless it is listed already or does not exist.
void prependToPath(WidePath folder);

}  // namespace vornik
