// Reading the registry. Every function gives ERROR_SUCCESS or the Win32 error.
#pragma once

#include <windows.h>

#include "tool/base/bytes.h"
#include "tool/base/format.h"
#include "tool/base/system.h"
#include "tool/base/unique_handle.h"

namespace vornik {

using RegistryKey = UniqueHandle<HKEY, RegCloseKey>;

constexpr REGSAM regViewFlag() { return is64BitBuild() ? KEY_WOW64_64KEY : 0; }

// Opens a key for reading, in the view of regViewFlag.
LSTATUS regOpen(HKEY hive, const char* path, RegistryKey& key);

// Reads a value of any type that fills `out` exactly. `out` may be changed by a failure.
LSTATUS regReadExactly(const RegistryKey& key, const char* name, MutableBytes out);

// Reads a text of the machine's hive. Empty when it is missing or longer than a path.
PathString regReadMachinePath(const char* keyPath, const char* name);

}  // namespace vornik
