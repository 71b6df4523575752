// Where the client suite is installed.
#pragma once

#include <cstdint>

#include "tool/host/search_path.h"

namespace vornik {

struct InstallPaths {
  WidePath root{};
  WidePath general{};
  WidePath platform{};
};

// Gives 0 or the Win32 error.
uint32_t getZqvInstallPath(InstallPaths& paths);

// Where the client service's executable must be: in the suite's platform folder, which only administrators can write.
// False when the suite's path cannot be read.
bool getZqvServicePath(WidePath& executable);

// Whether the client service's executable exists. The first answer is kept.
bool isZQVSrvInstalled();

}  // namespace vornik
