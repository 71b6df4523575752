// The clocks, and the calendar.
#pragma once

#include <cstdint>
#include <optional>

namespace vornik {

inline constexpr int64_t kMsPerSecond = 1000;
inline constexpr int64_t kSecondsPerDay = 86400;
inline constexpr int64_t kFileTimeUnitsPerMs = 10000;

// Milliseconds of the performance counter.
int64_t toolPerfMs();
// The monotonic clock of every interval and freshness test.
inline int64_t toolTickMs() { return toolPerfMs(); }

// The wall clocks, counted from 1970-01-01.
int64_t toolUtcMs();
inline int64_t toolUtcSeconds() { return toolUtcMs() / kMsPerSecond; }
int64_t toolLocalMs();

// Milliseconds since 1970 of a FILETIME, given by its two halves.
int64_t fileTimeToMs(uint32_t high, uint32_t low);

void toolSleepMs(uint32_t duration);

struct TimeFields {
  int year = 0;
  int month = 0;  // from 1
  int day = 0;    // from 1
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const TimeFields&) const = default;
};

inline constexpr int64_t kInvalidTime = -1;

// Seconds since 1970; kInvalidTime unless the fields are a time in the years 1601 to 30827.
int64_t toolTimeFromFields(const TimeFields& fields);
// Nothing for kInvalidTime and for a time outside those years.
std::optional<TimeFields> toolTimeToFields(int64_t seconds);

}  // namespace vornik
