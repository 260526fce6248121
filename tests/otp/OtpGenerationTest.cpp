// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "otp/OtpEngine.h"

namespace ravo {
namespace {

// The arguments are the stored last minute, the stored counter, and the current minute as
// yyyymmddhhmm. An empty stored minute always gives 0. A stored minute equal to the current text
// gives the stored counter plus one. Any other text, even with the same leading digits, gives 0.
// The largest counter wraps to 0 instead of overflowing.
TEST(GenerationCounterTest, CounterRule) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* why;
    const char* last;
    std::int32_t stored;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"fresh record", "", 0, 0},
      {"fresh record with a stray counter", "", 7, 0},
      {"second request in the minute", "201007072332", 0, 1},
      {"third request in the minute", "201007072332", 1, 2},
      {"another minute", "201007072331", 5, 0},
      {"same digits but longer text", "2010070723320", 5, 0},
      {"largest counter wraps to 0, as its low byte would", "201007072332", kMax, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(NextGenerationCounter(c.last, c.stored, "201007072332"), c.expected);
  }
}

class SettableClock : public Clock {
 public:
  std::int64_t UnixMillis() override { return unixMillis; }
  // Local() yields a default time, so the minute string and the hour and second readings checked
  // below can only come from UnixMillis.
  CivilTime Local() override { return CivilTime{}; }
  std::int64_t unixMillis = 0;
};

class GenerateServiceOtpTest : public ::testing::Test {
 protected:
  GenerateServiceOtpTest() {
    // Both are filled with distinct, non-zero, repeatable bytes so that every run computes the
    // same passwords.
    for (std::size_t i = 0; i < seed_.size(); ++i)
      seed_[i] = static_cast<std::uint8_t>(i * 3 + 1);
    for (std::size_t i = 0; i < hw_.size(); ++i)
      hw_[i] = static_cast<std::uint8_t>(0xA0 + i);
    clock_.unixMillis = 1278545560000;  // 2010-07-07 23:32:40 UTC
  }

  // One request, with the service's state stored back as the display does.
  OtpGeneration Request() {
    OtpGeneration g = engine_.GenerateServiceOtp(seed_, lastOtpTime_, counter_, hw_.data());
    lastOtpTime_ = g.lastOtpTime;
    counter_ = g.generationCounter;
    return g;
  }

  std::array<std::uint8_t, kOtpSeedBytes> seed_{};
  std::array<std::uint8_t, kOtpHwSize> hw_{};
  SettableClock clock_;
  OtpEngine engine_{clock_};
  std::string lastOtpTime_;
  std::int32_t counter_ = 0;
};

// The first request gives minute "201007072332" and counter 0. Fifteen seconds later (23:32:55) it
// is the same minute, so the counter becomes 1. A third request at the same instant gives 2. Five
// more seconds reach 23:33:00, a new minute, and the counter restarts at 0. Each password must
// equal ComputeOtp of that minute and counter.
TEST_F(GenerateServiceOtpTest, RepeatedRequestsInAMinuteCountUpThenRestart) {
  const OtpGeneration first = Request();
  EXPECT_EQ(first.lastOtpTime, "201007072332");
  EXPECT_EQ(first.generationCounter, 0);
  EXPECT_EQ(first.otp, ComputeOtp(seed_, "201007072332", 0, hw_.data()));
  EXPECT_EQ(first.reading.second, 40);
  EXPECT_EQ(first.reading.hour, 23);

  clock_.unixMillis += 15000;
  const OtpGeneration second = Request();
  EXPECT_EQ(second.generationCounter, 1);
  EXPECT_EQ(second.otp, ComputeOtp(seed_, "201007072332", 1, hw_.data()));
  EXPECT_NE(second.otp, first.otp);
  EXPECT_EQ(second.reading.second, 55);

  const OtpGeneration third = Request();
  EXPECT_EQ(third.generationCounter, 2);
  EXPECT_EQ(third.otp, ComputeOtp(seed_, "201007072332", 2, hw_.data()));

  clock_.unixMillis += 5000;  // 23:33:00
  const OtpGeneration next = Request();
  EXPECT_EQ(next.lastOtpTime, "201007072333");
  EXPECT_EQ(next.generationCounter, 0);
  EXPECT_EQ(next.otp, ComputeOtp(seed_, "201007072333", 0, hw_.data()));
  EXPECT_EQ(next.reading.second, 0);
}

TEST_F(GenerateServiceOtpTest, FreshRecordStartsAtZeroWhateverItsCounter) {
  // The last minute is still empty, so the stored 9 is ignored.
  counter_ = 9;
  EXPECT_EQ(Request().generationCounter, 0);
}

// Even an all-zero hardware identifier yields exactly kOtpDigits decimal digits.
TEST_F(GenerateServiceOtpTest, AllZeroIdentifierStillGivesAPassword) {
  hw_.fill(0);
  const OtpGeneration g = Request();
  ASSERT_EQ(g.otp.size(), kOtpDigits);
  EXPECT_EQ(g.otp.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
}  // namespace ravo
