// SPDX-License-Identifier: Apache-2.0
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "platform/Linux.h"

namespace ravo {
namespace {

// This converts through the C library for reference. gmtime_r splits the seconds into UTC fields,
// and the month is made 1-based and the year full, so the result compares field for field with
// CivilFromUnix.
CivilTime FromLibc(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  CivilTime c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.dayOfWeek = tm.tm_wday;
  return c;
}

// Every field, the weekday included, goes into one string. A single comparison then covers all of
// them, and a failure prints both times readably.
std::string Show(const CivilTime& c) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d wd%d", c.year, c.month,
                c.day, c.hour, c.minute, c.second, c.millisecond, c.dayOfWeek);
  return text;
}

TEST(CivilFromUnixTest, AgreesWithTheCLibrary) {
  // The fixed values are the epoch and one second before it, and the end and start of the first
  // day. They also include 2000-02-29 start and end, 2100-03-01 in a non-leap century year, and
  // 1968-12-31. The last ones are 2^31-1 and 2^31, and 9999-12-31 23:59:59.
  std::vector<std::int64_t> seconds = {0,
                                       -1,
                                       86399,
                                       86400,
                                       951'782'400,
                                       951'868'799,
                                       4'107'542'400,
                                       -86'400 * 366,
                                       2'147'483'647,
                                       2'147'483'648,
                                       253'402'300'799};
  // Seed 7 gives the same 2000 random seconds on every run. The range reaches from before 1900 to
  // well past 2038.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::int64_t> any(-5'000'000'000, 20'000'000'000);
  for (int i = 0; i < 2000; ++i)
    seconds.push_back(any(rng));
  for (const std::int64_t s : seconds) {
    EXPECT_EQ(Show(CivilFromUnix(s)), Show(FromLibc(s))) << s;
  }
}

// HandsetTime adds nine hours to the clock's UTC milliseconds. 1798729199999 ms shows as
// 23:59:59.999 on the last day of 2026, and one millisecond later the new year begins. -1 ms must
// floor to the previous second before the shift, giving 08:59:59.999.
TEST(HandsetTimeTest, IsNineHoursAheadOfUtcWhateverTheMachineZone) {
  struct Case {
    std::int64_t millis;
    const char* expected;
  };
  const Case cases[] = {
      {1'798'729'199'999, "2026-12-31 23:59:59.999 wd4"},
      {1'798'729'200'000, "2027-01-01 00:00:00.000 wd5"},
      {-1, "1970-01-01 08:59:59.999 wd4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.millis);
    struct FixedMillis : Clock {
      std::int64_t ms;
      explicit FixedMillis(std::int64_t m) : ms(m) {}
      std::int64_t UnixMillis() override { return ms; }
      // Local returns an empty time, so the expected values can only come from UnixMillis.
      CivilTime Local() override { return {}; }
    } clock(c.millis);
    EXPECT_EQ(Show(HandsetTime(clock)), c.expected);
  }
  // HandsetTimeOf takes whole Unix seconds instead of a clock.
  EXPECT_EQ(Show(HandsetTimeOf(1'798'729'200)), "2027-01-01 00:00:00.000 wd5");
}

TEST(SystemClockTest, LocalFollowsTheMachineZone) {
  // TZ is saved so that its value, or its absence, can be restored at the end. tzset is called
  // after each change so the C library rereads the zone.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  auto clock = MakeSystemClock();
  // POSIX TZ strings give the offset west of UTC, so KST-9 is nine hours ahead and EST5 five hours
  // behind, matching offsetHours.
  for (const auto& [tz, offsetHours] : {std::pair{"UTC0", 0}, {"KST-9", 9}, {"EST5", -5}}) {
    SCOPED_TRACE(tz);
    ::setenv("TZ", tz, 1);
    ::tzset();
    // Read twice around the local reading so that a second boundary in between is seen.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::int64_t before = clock->UnixMillis();
      const CivilTime local = clock->Local();
      const std::int64_t after = clock->UnixMillis();
      // If the second changed between the two readings, the local reading could belong to either
      // second, so the attempt is repeated. After three such attempts nothing is checked for that
      // zone.
      if (before / 1000 != after / 1000)
        continue;
      const CivilTime expected = CivilFromUnix(before / 1000 + offsetHours * 3600);
      EXPECT_EQ(local.year, expected.year);
      EXPECT_EQ(local.day, expected.day);
      EXPECT_EQ(local.hour, expected.hour);
      EXPECT_EQ(local.minute, expected.minute);
      EXPECT_EQ(local.second, expected.second);
      EXPECT_GE(local.millisecond, 0);
      EXPECT_LT(local.millisecond, 1000);
      break;
    }
  }
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace ravo
