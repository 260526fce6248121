/*
 * Runs the verify command over a TokenLedger stored in a fake file system under "/data", with a
 * fixed clock. PreviousMinute steps a twelve-digit time text back one minute. The fixture opens
 * the ledger, then adds one token with a patterned seed and hardware bytes, and Otp computes that
 * token's passwords for a minute and counter. Verify records both output streams of the latest run
 * for the assertions that follow.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "FakeFileSystem.h"
#include "FakeRandom.h"
#include "FixedClock.h"
#include "otp/OtpEngine.h"
#include "server/TokenLedger.h"
#include "server/VerifyCommand.h"

namespace ravo::server {
namespace {

TEST(PreviousMinuteTest, StepsBackAcrossHourDayMonthAndYear) {
  const std::pair<const char*, const char*> cases[] = {
      {"202301011201", "202301011200"}, {"202301011200", "202301011159"},
      {"203001010000", "202912312359"}, {"202403010000", "202402292359"},
      {"202303010000", "202302282359"},
  };
  for (const auto& [time, before] : cases) {
    SCOPED_TRACE(time);
    EXPECT_EQ(PreviousMinute(time), before);
  }
}

class VerifyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The ledger must be open before Add can store a token.
    ASSERT_TRUE(ledger_.Open(&error)) << error;
    for (std::size_t i = 0; i < seed_.size(); ++i)
      seed_[i] = static_cast<std::uint8_t>(i * 7);
    // The ledger picks the serial. Add must succeed, since the optional is dereferenced without a
    // check.
    serial_ = *ledger_.Add("1001", seed_, ByteView(hw_, 16), 1, random_);
  }

  std::string Otp(const char* time, int counter) { return ComputeOtp(seed_, time, counter, hw_); }

  int Verify(const CommandArgs& args) {
    std::ostringstream out, err;
    CommandIo io{out, err};
    // Without --time the command reads clock_. All other input comes from args and files_.
    const int status = RunVerifyCommand(args, io, files_, clock_);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  FakeFileSystem files_;
  // 2023-11-14 22:13:20 UTC
  FixedClock clock_{1'700'000'000'000};
  FakeRandom random_{3};
  // files_ is declared above ledger_, so it is constructed before the ledger that is given it.
  TokenLedger ledger_{files_, "/data"};
  Bytes seed_ = Bytes(64);
  const std::uint8_t hw_[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string serial_;
  std::string out_;
  std::string err_;
};

TEST_F(VerifyCommandTest, AcceptsTheMinuteAndTheOneBeforeWithCountersUpToNine) {
  struct Case {
    const char* name;
    std::string otp;
    const char* time;  // nullptr: the clock's minute
    int status;
  };
  const Case cases[] = {
      {"this minute, first", Otp("202311142213", 0), "202311142213", 0},
      {"this minute, tenth", Otp("202311142213", 9), "202311142213", 0},
      {"this minute, eleventh", Otp("202311142213", 10), "202311142213", 1},
      {"minute before", Otp("202311142212", 3), "202311142213", 0},
      {"two minutes before", Otp("202311142211", 0), "202311142213", 1},
      {"minute after", Otp("202311142214", 0), "202311142213", 1},
      {"clock's minute", Otp("202311142213", 1), nullptr, 0},
      {"clock's minute before", Otp("202311142212", 0), nullptr, 0},
      {"across midnight", Otp("202311132359", 0), "202311140000", 0},
  };
  // Each case reuses serial_, and every case expected to be valid uses a different (minute,
  // counter) pair.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandArgs args = {"--data", "/data", "--serial", serial_, "--otp", c.otp};
    if (c.time != nullptr)
      args.insert(args.end(), {"--time", c.time});
    EXPECT_EQ(Verify(args), c.status);
    EXPECT_EQ(out_, c.status == 0 ? "valid\n" : "invalid\n");
  }
}

TEST_F(VerifyCommandTest, UnknownSerialsAndBadArgumentsExitTwo) {
  const std::string otp = Otp("202311142213", 0);
  // Here an unknown serial exits 2 along with the argument errors, as does a missing --data. Every
  // case leaves standard output empty and names the program on standard error.
  const CommandArgs cases[] = {
      {"--data", "/data", "--serial", "000000000000", "--otp", otp},
      {"--data", "/data", "--serial", "../tokens/x", "--otp", otp},
      {"--data", "/elsewhere", "--serial", serial_, "--otp", otp},
      {"--data", "/data", "--serial", serial_, "--otp", otp.substr(1)},
      {"--data", "/data", "--serial", serial_, "--otp", "1234567a"},
      {"--data", "/data", "--serial", serial_, "--otp", otp, "--time", "202302300000"},
      {"--data", "/data", "--serial", serial_},
      {"--serial", serial_, "--otp", otp},
  };
  for (const CommandArgs& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(Verify(args), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("ravo-issuer"), std::string::npos) << err_;
  }
}

}  // namespace
}  // namespace ravo::server
