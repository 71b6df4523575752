#include "tool/base/registry.h"

#include "tool/base/text.h"

namespace vornik {

LSTATUS regOpen(HKEY hive, const char* path, RegistryKey& key) {
  HKEY opened = nullptr;
  const LSTATUS error = RegOpenKeyExA(hive, path, 0, KEY_READ | regViewFlag(), &opened);
  if (error == ERROR_SUCCESS) key.reset(opened);
  return error;
}

LSTATUS regReadExactly(const RegistryKey& key, const char* name, MutableBytes out) {
  auto size = static_cast<DWORD>(out.size());
  const LSTATUS error = RegQueryValueExA(key.get(), name, nullptr, nullptr, out.data(), &size);
  return error == ERROR_SUCCESS && size != out.size() ? ERROR_INVALID_DATA : error;
}

PathString regReadMachinePath(const char* keyPath, const char* name) {
  RegistryKey key;
  ByteArray<kMaxPath> value{};
  DWORD size = kMaxPath;
  if (regOpen(HKEY_LOCAL_MACHINE, keyPath, key) != ERROR_SUCCESS ||
      RegQueryValueExA(key.get(), name, nullptr, nullptr, value.data(), &size) != ERROR_SUCCESS) {
    return {};
  }
  return PathString(textBeforeNul(value));
}

}  // namespace vornik
