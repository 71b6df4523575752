// Where the client suite is installed.
#pragma once

#include <array>
#include <cstdint>

#include "tool/base/format.h"

namespace vornik {

// Terminated.
using WidePath = std::array<wchar_t, kMaxPath>;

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
