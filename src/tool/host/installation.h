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

// Whether the client service's executable exists. The first answer is kept.
bool isZQVSrvInstalled();

}  // namespace vornik
