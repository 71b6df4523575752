// Full paths of folders and files.
#pragma once

#include <array>

#include "tool/base/format.h"

namespace vornik {

// Terminated.
using WidePath = std::array<wchar_t, kMaxPath>;

// Makes the path canonical, full and long. False, and no change, when it does not exist.
bool canonicalizePath(WidePath& path);

}  // namespace vornik
