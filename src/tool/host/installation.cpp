#include "tool/host/installation.h"

#include <windows.h>

#include <shlwapi.h>

#include "tool/base/once.h"
#include "tool/base/registry.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr char kSuiteKey[] = R"(SOFTWARE\TRALMOR\AUTHENTICATION)";
constexpr const wchar_t* kPlatformFolder = is64BitBuild() ? L"x64" : L"x32";

constinit Lazy<bool> serviceInstalled;

// False when the result would be too long.
bool join(const WidePath& folder, const wchar_t* name, WidePath& path) {
  return PathCombineW(path.data(), folder.data(), name) != nullptr;
}

LSTATUS readRoot(WidePath& root) {
  RegistryKey key;
  if (const LSTATUS error = regOpen(HKEY_LOCAL_MACHINE, kSuiteKey, key); error != ERROR_SUCCESS) {
    kTrace.hex("rv", error).message(R"(RegOpenKeyEx(HKEY_LOCAL_MACHINE\SOFTWARE\TRALMOR\AUTHENTICATION) error)");
    return error;
  }
  DWORD size = sizeof(root);
  const LSTATUS error = RegQueryValueExW(key.get(), L"Path", nullptr, nullptr, mutableBytesOf(root).data(), &size);
  if (error != ERROR_SUCCESS) kTrace.hex("rv", error).message("RegQueryValueExW(Path) error");
  root.back() = L'\0';
  return error;
}

bool findServiceExecutable() {
  WidePath executable{};
  if (!getZqvServicePath(executable)) return false;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(executable.data(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    kTrace.hex("dwErr", GetLastError()).message("FindFirstFileW failed with");
    return false;
  }
  FindClose(search);
  return true;
}

}  // namespace

uint32_t getZqvInstallPath(InstallPaths& paths) {
  InstallPaths found;
  if (const LSTATUS error = readRoot(found.root); error != ERROR_SUCCESS) return static_cast<uint32_t>(error);
  if (!join(found.root, L"ZQV", found.general) || !join(found.general, kPlatformFolder, found.platform)) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  kTrace.wstr("authneticatioinPath", found.root.data())
      .wstr("generalZQVPath", found.general.data())
      .wstr("platformZQVPath", found.platform.data());
  paths = found;
  return ERROR_SUCCESS;
}

bool getZqvServicePath(WidePath& executable) {
  InstallPaths paths;
  WidePath found{};
  if (getZqvInstallPath(paths) != ERROR_SUCCESS || !join(paths.platform, L"ZQVSRV.exe", found)) return false;
  executable = found;
  return true;
}

bool isZQVSrvInstalled() {
  const bool cached = serviceInstalled.known();
  const bool installed = serviceInstalled.get(findServiceExecutable);
  if (cached) kTrace.dec("retVal", installed).message("isZQVSrvInstalled cached");
  return installed;
}

}  // namespace vornik
