#include "tool/host/search_path.h"

#include <windows.h>

#include <shlwapi.h>

namespace vornik {
namespace {

constexpr bool fitsInPath(DWORD length) { return length != 0 && length < kMaxPath; }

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

}  // namespace vornik
