#include "tool/host/search_path.h"

#include <windows.h>

#include <shlwapi.h>

#include "tool/base/vector.h"

namespace vornik {
namespace {

constexpr wchar_t kPathVariable[] = L"PATH";
constexpr wchar_t kSeparator = L';';

constexpr bool fitsInPath(DWORD length) { return length != 0 && length < kMaxPath; }

bool namesFolder(std::wstring_view entry, WidePath folder) {
  WidePath path{};
  entry.copy(path.data(), kMaxPath - 1);
  if (entry.empty() || !canonicalizePath(path)) return false;
  PathRemoveBackslashW(path.data());
  PathRemoveBackslashW(folder.data());
  return lstrcmpiW(path.data(), folder.data()) == 0;
}

bool isListed(std::wstring_view list, const WidePath& folder) {
  while (!list.empty()) {
    const std::wstring_view entry = list.substr(0, list.find(kSeparator));
    if (namesFolder(entry, folder)) return true;
    list.remove_prefix(std::min(entry.size() + 1, list.size()));
  }
  return false;
}

}  // namespace

bool canonicalizePath(WidePath& path) {
  WidePath canonical{};
  WidePath full{};
  WidePath longForm{};
  if (!PathCanonicalizeW(canonical.data(), path.data()) ||
      !fitsInPath(GetFullPathNameW(canonical.data(), kMaxPath, full.data(), nullptr)) ||
      !fitsInPath(GetLongPathNameW(full.data(), longForm.data(), kMaxPath))) {
    return false;
  }
  path = longForm;
  return true;
}

void prependToPath(WidePath folder) {
  if (!canonicalizePath(folder)) return;
  const std::wstring_view first = folder.data();
  const DWORD oldSize = std::max<DWORD>(GetEnvironmentVariableW(kPathVariable, nullptr, 0), 1);
  Vector<wchar_t> value;
  if (value.allocate(first.size() + 1 + oldSize) != kOk) return;

  wchar_t* const separator = std::ranges::copy(first, value.begin()).out;
  wchar_t* const old = separator + 1;
  const bool hasGrown = GetEnvironmentVariableW(kPathVariable, old, oldSize) >= oldSize;
  if (hasGrown || isListed(old, folder)) return;
  *separator = kSeparator;
  SetEnvironmentVariableW(kPathVariable, value.data());
}

}  // namespace vornik
