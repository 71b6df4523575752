#include "tool/base/format.h"

#include <windows.h>

#include <shlwapi.h>

#include <cstdarg>

namespace vornik {

size_t toolFormat(std::span<char> out, const char* format, ...) {
  if (out.empty()) return 0;
  out.front() = '\0';
  va_list args;
  va_start(args, format);
  wvnsprintfA(out.data(), static_cast<int>(out.size()), format, args);
  va_end(args);
  out.back() = '\0';
  return std::string_view(out.data()).size();
}

}  // namespace vornik
