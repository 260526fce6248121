// SPDX-License-Identifier: Apache-2.0
#include "platform/Clock.h"

namespace ravo {
namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
void DateFromDays(std::int64_t z, int& year, int& month, int& day) {
  // Floor division, so a day before the start of a 400-year cycle falls in the previous era
  // instead of rounding toward era 0.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

CivilTime CivilFromUnix(std::int64_t seconds, int millisecond) {
  // C++ division truncates toward zero, so a time before the epoch is moved back one whole day: -1
  // s gives days -1 and rest 86399, which is 23:59:59 of the previous day.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime t;
  DateFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.millisecond = millisecond;
  // days % 7 can be negative, and adding 11 keeps the sum positive, with 0 for Sunday: day 0 gives
  // 4 and day -1 gives 3.
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

CivilTime HandsetTimeOf(std::int64_t unixSeconds) {
  return CivilFromUnix(unixSeconds + kHandsetUtcOffsetSeconds);
}

CivilTime HandsetTime(Clock& clock) {
  const std::int64_t ms = clock.UnixMillis();
  std::int64_t seconds = ms / 1000;
  int millis = static_cast<int>(ms % 1000);
  // The same floor step for milliseconds: -1 ms becomes second -1 and millisecond 999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  return CivilFromUnix(seconds + kHandsetUtcOffsetSeconds, millis);
}

}  // namespace ravo
