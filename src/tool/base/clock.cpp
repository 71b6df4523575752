#include "tool/base/clock.h"

#include <windows.h>

#include "tool/base/once.h"

namespace vornik {
namespace {

// 1970-01-01 as a FILETIME.
constexpr int64_t kUnixEpoch = 0x19DB1DED53E8000;

constinit Lazy<int64_t> perfFrequency;

int64_t queryFrequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

}  // namespace

int64_t toolPerfMs() {
  const int64_t frequency = perfFrequency.get(queryFrequency);
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // In two parts: a counter that runs at processor speed overflows within weeks when it is multiplied whole.
  return now.QuadPart / frequency * kMsPerSecond + now.QuadPart % frequency * kMsPerSecond / frequency;
}

int64_t fileTimeToMs(uint32_t high, uint32_t low) {
  const uint64_t units = uint64_t{high} << 32 | low;
  return static_cast<int64_t>(units / kFileTimeUnitsPerMs) - kUnixEpoch / kFileTimeUnitsPerMs;
}

int64_t toolUtcMs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return fileTimeToMs(now.dwHighDateTime, now.dwLowDateTime);
}

int64_t toolLocalMs() {
  SYSTEMTIME fields{};
  GetLocalTime(&fields);
  FILETIME now{};
  SystemTimeToFileTime(&fields, &now);
  return fileTimeToMs(now.dwHighDateTime, now.dwLowDateTime);
}

void toolSleepMs(uint32_t duration) { Sleep(duration); }

}  // namespace vornik
