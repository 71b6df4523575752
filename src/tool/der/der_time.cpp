#include "tool/der/der_time.h"

#include "tool/base/clock.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr int kFirstUtcYear = 1950;

int readDigits(ByteReader& in, size_t count) {
  int number = 0;
  for (const uint8_t digit : in.bytes(count)) {
    in.require(isDigit(digit));
    number = number * 10 + (digit - '0');
  }
  return number;
}

// How many seconds the time is ahead of UTC.
int readZone(ByteReader& in) {
  if (in.empty()) return 0;
  const uint8_t sign = in.u8();
  if (sign == 'Z') return 0;
  in.require(sign == '+' || sign == '-');
  const int hours = readDigits(in, 2);
  const int minutes = readDigits(in, 2);
  return (sign == '+' ? 60 : -60) * (hours * 60 + minutes);
}

std::optional<int64_t> readAfterYear(ByteReader& in, int year) {
  const int month = readDigits(in, 2);
  const int day = readDigits(in, 2);
  const int hour = readDigits(in, 2);
  const int minute = readDigits(in, 2);
  const int second = isDigit(in.peek()) ? readDigits(in, 2) : 0;
  const int zone = readZone(in);
  if (in.finish() != kOk) return std::nullopt;
  const int64_t time = toolTimeFromFields({year, month, day, hour, minute, second});
  if (time == kInvalidTime) return std::nullopt;
  return time - zone;
}

}  // namespace

std::optional<int64_t> derUtcTime(const DER_ITER& element) {
  if (element.tag != kDerUtcTime) return std::nullopt;
  ByteReader in(element.content);
  const int year = 1900 + readDigits(in, 2);
  return readAfterYear(in, year < kFirstUtcYear ? year + 100 : year);
}

std::optional<int64_t> derGeneralizedTime(const DER_ITER& element) {
  if (element.tag != kDerGeneralizedTime) return std::nullopt;
  ByteReader in(element.content);
  const int year = readDigits(in, 4);
  return readAfterYear(in, year);
}

std::optional<int64_t> derTime(const DER_ITER& element) {
  return element.tag == kDerUtcTime ? derUtcTime(element) : derGeneralizedTime(element);
}

}  // namespace vornik
