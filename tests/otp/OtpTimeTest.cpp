// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "otp/OtpEngine.h"

namespace ravo {
namespace {

// The weekday is fixed at 3, so the tests can check that shifting the time leaves it unchanged.
CivilTime At(int year, int month, int day, int hour, int minute, int second = 0) {
  CivilTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.dayOfWeek = 3;
  return t;
}

// Nine hours are taken from the handset's reading, which is then written as yyyyMMddHHmm. For
// example, 2010-07-08 08:32 becomes 2010-07-07 23:32, written "201007072332". Month lengths and
// leap years are applied when the date goes back.
TEST(OtpTimeTest, HandsetReadingMinusNineHours) {
  struct Case {
    const char* why;
    CivilTime local;
    const char* text;
  };
  const Case cases[] = {
      {"same day", At(2010, 7, 8, 8, 32, 40), "201007072332"},
      {"hour 9 stays on the date", At(2010, 7, 8, 9, 0), "201007080000"},
      {"hour 8 goes back a day", At(2010, 7, 8, 8, 59), "201007072359"},
      {"late evening", At(2010, 7, 8, 23, 59), "201007081459"},
      {"1 March of a leap year", At(2012, 3, 1, 5, 10), "201202292010"},
      {"1 March 2000, leap by the 400 rule", At(2000, 3, 1, 3, 0), "200002291800"},
      {"1 March 2100, not leap by the 100 rule", At(2100, 3, 1, 3, 0), "210002281800"},
      {"1 March 1900, not leap by the 100 rule", At(1900, 3, 1, 3, 0), "190002281800"},
      {"1 March of a common year", At(2011, 3, 1, 8, 0), "201102282300"},
      {"1 January goes back a year", At(2010, 1, 1, 3, 0), "200912311800"},
      {"after a 30-day month", At(2010, 5, 1, 0, 0), "201004301500"},
      {"after January", At(2010, 2, 1, 6, 45), "201001312145"},
      {"after February of a leap year, midnight", At(2024, 3, 1, 0, 0), "202402291500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CivilTime shifted;
    // The shifted reading is also written through the out parameter. Its minute and second must be
    // those of the input.
    EXPECT_EQ(FormatOtpTimeOf(c.local, &shifted), c.text);
    EXPECT_EQ(shifted.minute, c.local.minute);
    EXPECT_EQ(shifted.second, c.local.second) << "the countdown reads the second as taken";
    EXPECT_EQ(shifted.dayOfWeek, c.local.dayOfWeek) << "the weekday is not adjusted";
  }
}

TEST(OtpTimeTest, ShiftedReadingCarriesTheDateChange) {
  // At 03:07:59 on 1 January, the shift crosses both a month and a year.
  CivilTime t = At(2010, 1, 1, 3, 7, 59);
  SubtractNineHours(t);
  EXPECT_EQ(t.year, 2009);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.hour, 18);
  EXPECT_EQ(t.minute, 7);
  EXPECT_EQ(t.second, 59);
}

// The machine's own local time is a decoy: the password must never depend on it.
class DecoyLocalClock : public Clock {
 public:
  explicit DecoyLocalClock(std::int64_t unixMillis) : unixMillis_(unixMillis) {}
  std::int64_t UnixMillis() override { return unixMillis_; }
  CivilTime Local() override { return At(1999, 9, 9, 9, 9, 9); }

 private:
  std::int64_t unixMillis_;
};

// Restores the process's time zone after a test that changes it.
class ZoneGuard {
 public:
  // An unset TZ is recorded as no value, so the destructor can unset TZ again rather than set it
  // empty.
  ZoneGuard() {
    if (const char* tz = std::getenv("TZ"))
      saved_ = tz;
  }
  ~ZoneGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // tzset makes the C library reread TZ after the change.
    tzset();
  }
  void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Each case gives a Unix instant and its UTC text. Milliseconds are dropped, so ...200999 still
// reads second 0.
TEST(OtpTimeTest, ClockTextIsUtcWhateverTheMachineZone) {
  struct Case {
    std::int64_t unixMillis;
    const char* utcText;
    int second;
  };
  const Case cases[] = {
      {1278545560000, "201007072332", 40},  // 2010-07-07 23:32:40 UTC
      {1330546200999, "201202292010", 0},   // 2012-02-29 20:10:00.999 UTC
      {946684799000, "199912312359", 59},   // 1999-12-31 23:59:59 UTC
  };
  ZoneGuard zone;
  std::set<int> machineHours;
  // The four zones have different offsets. At the probe instant, the local hour is 23 in UTC but 8
  // in Seoul.
  for (const char* tz : {"America/New_York", "Asia/Seoul", "UTC", "Pacific/Kiritimati"}) {
    zone.Set(tz);
    // The zone change must really reach the machine's local time, or this proves nothing.
    const std::time_t probe = 1278545560;
    std::tm local{};
    ASSERT_NE(localtime_r(&probe, &local), nullptr);
    // One hour is recorded per zone. Four distinct hours at the end show that each zone change
    // took effect.
    machineHours.insert(local.tm_hour);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tz) + " at " + std::to_string(c.unixMillis));
      DecoyLocalClock clock(c.unixMillis);
      OtpEngine engine(clock);
      CivilTime shifted;
      EXPECT_EQ(engine.FormatOtpTime(&shifted), c.utcText);
      EXPECT_EQ(shifted.second, c.second);
      // The shifted fields must equal the instant's UTC date and hour in every zone.
      const CivilTime utc = CivilFromUnix(c.unixMillis / 1000);
      EXPECT_EQ(shifted.year, utc.year);
      EXPECT_EQ(shifted.month, utc.month);
      EXPECT_EQ(shifted.day, utc.day);
      EXPECT_EQ(shifted.hour, utc.hour);
    }
  }
  EXPECT_EQ(machineHours.size(), 4u) << "the machine's zones did not differ";
}

}  // namespace
}  // namespace ravo
