// The calendar half of clock.h. It calls nothing of Windows, so that parsers which read dates build anywhere.
#include <chrono>

#include "tool/base/clock.h"

namespace vornik {
namespace {

namespace chrono = std::chrono;

// The years of a SYSTEMTIME.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

constexpr chrono::sys_seconds startOfYear(int year) { return chrono::sys_days(chrono::year(year) / 1 / 1); }

constexpr bool within(int value, int first, int last) { return value >= first && value <= last; }

}  // namespace

int64_t toolTimeFromFields(const TimeFields& fields) {
  if (!within(fields.year, kFirstYear, kLastYear) || !within(fields.month, 1, 12) || !within(fields.day, 1, 31) ||
      !within(fields.hour, 0, 23) || !within(fields.minute, 0, 59) || !within(fields.second, 0, 59)) {
    return kInvalidTime;
  }
  const chrono::year_month_day date = chrono::year(fields.year) / fields.month / fields.day;
  if (!date.ok()) return kInvalidTime;
  const chrono::sys_seconds time = chrono::sys_days(date) + chrono::hours(fields.hour) +
                                   chrono::minutes(fields.minute) + chrono::seconds(fields.second);
  return time.time_since_epoch().count();
}

std::optional<TimeFields> toolTimeToFields(int64_t seconds) {
  const chrono::sys_seconds time{chrono::seconds(seconds)};
  if (seconds == kInvalidTime || time < startOfYear(kFirstYear) || time >= startOfYear(kLastYear + 1)) return {};
  const chrono::sys_days midnight = chrono::floor<chrono::days>(time);
  const chrono::year_month_day date(midnight);
  const chrono::hh_mm_ss timeOfDay(time - midnight);
  return TimeFields{
      .year = static_cast<int>(date.year()),
      .month = static_cast<int>(static_cast<unsigned>(date.month())),
      .day = static_cast<int>(static_cast<unsigned>(date.day())),
      .hour = static_cast<int>(timeOfDay.hours().count()),
      .minute = static_cast<int>(timeOfDay.minutes().count()),
      .second = static_cast<int>(timeOfDay.seconds().count()),
  };
}

}  // namespace vornik
