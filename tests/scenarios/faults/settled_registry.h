// For a sweep whose settings no longer change. The library looks for each setting under several keys every time that
// it needs one, and under Wine those misses would take half of the sweep's time. Here each key is missed only once.
#pragma once

#include <set>
#include <string>

#include "tests/support/import_replacement.h"

namespace support {

// One at a time, for one thread.
class SettledRegistry {
 public:
  explicit SettledRegistry(HMODULE library) : open_(library, "RegOpenKeyExA", &open) { missing_.clear(); }

 private:
  static LSTATUS WINAPI open(HKEY hive, const char* path, DWORD options, REGSAM access, HKEY* key) {
    if (missing_.contains({hive, path})) return ERROR_FILE_NOT_FOUND;
    const LSTATUS error = RegOpenKeyExA(hive, path, options, access, key);
    const bool isRoot = hive == HKEY_LOCAL_MACHINE || hive == HKEY_CURRENT_USER;
    if (error == ERROR_FILE_NOT_FOUND && isRoot) missing_.emplace(hive, path);
    return error;
  }

  static inline std::set<std::pair<HKEY, std::string>> missing_;
  ImportReplacement open_;
};

}  // namespace support
