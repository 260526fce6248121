// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "FakeRandom.h"
#include "FixedClock.h"
#include "otp/OtpEngine.h"
#include "platform/Hex.h"
#include "platform/Linux.h"
#include "server/Storage.h"
#include "server/Verifier.h"
#include "server/VerifyCommand.h"

namespace ravo::server {
namespace {

namespace fs = std::filesystem;

// Time texts are twelve digits, year through minute. MinuteOfTimeText turns one into a minute
// count and TimeTextOfMinute turns it back. Subtracting one minute must carry across hour, day,
// month and year, including month ends of different lengths and a leap year.
TEST(MinuteTextTest, RoundTripsAcrossHourDayMonthAndYear) {
  const std::pair<const char*, const char*> cases[] = {
      {"202301011201", "202301011200"}, {"202301011200", "202301011159"},
      {"203001010000", "202912312359"}, {"202403010000", "202402292359"},
      {"202303010000", "202302282359"}, {"197001010001", "197001010000"},
  };
  for (const auto& [time, before] : cases) {
    SCOPED_TRACE(time);
    EXPECT_EQ(TimeTextOfMinute(MinuteOfTimeText(time)), time);
    EXPECT_EQ(TimeTextOfMinute(MinuteOfTimeText(time) - 1), before);
  }
  // 1'700'000'000 / 60 is 28'333'333 after integer division, which drops the remaining 20 seconds.
  // The minute count is therefore the clock's seconds divided by 60.
  EXPECT_EQ(MinuteOfTimeText("202311142213"), 1'700'000'000 / 60);
}

// Dashes and spaces are dropped and only digits remain. An empty result, any non-digit such as a
// letter or path characters, and a 20-digit serial are refused, so a serial cannot name a path.
TEST(NormalizeSerialTest, DropsTheDashesAndSpacesTheTokenShows) {
  EXPECT_EQ(NormalizeSerial("9938-9610-5072"), "993896105072");
  EXPECT_EQ(NormalizeSerial("9938 9610 5072"), "993896105072");
  EXPECT_EQ(NormalizeSerial("993896105072"), "993896105072");
  for (const char* bad : {"", "--", "9938-96a0-5072", "../tokens/x", "12345678901234567890"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(NormalizeSerial(bad).has_value());
  }
}

// `verify` and `unlock` against a SQLite database in a temporary data folder, as `serve` leaves
// it: tokens inserted with their seeds sealed under the folder's master key.
class VerifyCommandTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in the array in place. dir_ copies the text before pattern goes
  // out of scope. The vault is opened over pool_, so the storage must be open first.
  void SetUp() override {
    char pattern[] = "/tmp/ravo-verify-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    // Seed byte i is i*7 kept to 8 bits. For example, byte 40 is 280 - 256 = 24.
    for (std::size_t i = 0; i < seed_.size(); ++i)
      seed_[i] = static_cast<std::uint8_t>(i * 7);
    std::string error;
    places_ = PlacesOf(dir_, std::nullopt, std::nullopt);
    pool_ = OpenStorage(places_, true, 1, *files_, &error);
    ASSERT_TRUE(pool_) << error;
    vault_ = OpenVault(places_, *pool_, true, *files_, random_, &error);
    ASSERT_TRUE(vault_) << error;
  }
  void TearDown() override {
    // The vault and pool are released before the folder and its database are removed.
    vault_.reset();
    pool_.reset();
    fs::remove_all(dir_);
  }

  // A new token with the test's seed under a new serial.
  std::string NewToken() {
    // The first call gives "99389610" + "5000", twelve digits, a form NormalizeSerial accepts.
    // next_ grows with each call, so tokens within one test never share a serial.
    const std::string serial = "99389610" + std::to_string(5000 + next_++);
    TokenRow row;
    row.serial = serial;
    row.service = "1001";
    // The seed is sealed under a context built from the serial. The seed is dereferenced without a
    // check, so a failed seal would crash the test rather than fail it.
    row.sealedSeed = *vault_->Seal(seed_, SeedContext(serial));
    row.hwInfoHex = ToHex(ByteView(hw_, 16));
    row.issuedAt = 1;
    // Every token the test uses must actually be inserted; otherwise later verifies would report
    // it unknown instead of what the test expects.
    EXPECT_EQ(pool_->Acquire()->InsertToken(row), InsertResult::kInserted);
    return serial;
  }

  // Formats the minute with TimeTextOfMinute, so Otp(now_, c) equals Otp("202311142213", c). The
  // counter picks which password of that minute is produced.
  std::string Otp(std::int64_t minute, int counter) {
    return ComputeOtp(seed_, TimeTextOfMinute(minute), counter, hw_);
  }
  std::string Otp(const char* time, int counter) { return ComputeOtp(seed_, time, counter, hw_); }

  // Without --time the command takes its minute from clock_.
  int Verify(const std::string& serial, const std::string& otp, const char* time = nullptr) {
    CommandArgs args = {"--data", dir_, "--serial", serial, "--otp", otp};
    if (time != nullptr)
      args.insert(args.end(), {"--time", time});
    return Run(args, false);
  }

  // Both streams are captured into out_ and err_ after every call. Assertions on them therefore
  // always see the most recent run.
  int Run(const CommandArgs& args, bool unlock) {
    std::ostringstream out, err;
    CommandIo io{out, err};
    const int status =
        unlock ? RunUnlockCommand(args, io, *files_) : RunVerifyCommand(args, io, *files_, clock_);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  std::string dir_;
  std::unique_ptr<FileSystem> files_ = MakeLinuxFileSystem();
  // 2023-11-14 22:13:20 UTC
  FixedClock clock_{1'700'000'000'000};
  // 28'333'333, the minute of clock_. Its text is "202311142213", the time the fixed-time cases
  // pass.
  const std::int64_t now_ = 1'700'000'000 / 60;
  FakeRandom random_{3};
  StoragePlaces places_;
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<Vault> vault_;
  Bytes seed_ = Bytes(64);
  const std::uint8_t hw_[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  int next_ = 0;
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
  // Each case verifies against a new token. Otherwise an earlier valid password would make later
  // ones replays. Accepted: counters 0 to 9 of the given minute and of the minute before it. A
  // counter of 10, a minute two back, or a minute ahead is invalid.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verify(NewToken(), c.otp, c.time), c.status);
    EXPECT_EQ(out_, c.status == 0 ? "valid\n" : "invalid\n");
  }
}

// Valid passwords are ordered by minute, then counter. After (now_, 2) is accepted, that pair and
// anything older reply "replayed"; (now_, 3) is newer and valid.
TEST_F(VerifyCommandTest, APasswordIsAcceptedOnceAndNothingOlderAfterIt) {
  const std::string serial = NewToken();
  EXPECT_EQ(Verify(serial, Otp(now_, 2)), 0);
  EXPECT_EQ(Verify(serial, Otp(now_, 2)), 1);
  EXPECT_EQ(out_, "replayed\n");
  // Older than the last valid one: the same minute's earlier counter, the minute before.
  EXPECT_EQ(Verify(serial, Otp(now_, 1)), 1);
  EXPECT_EQ(out_, "replayed\n");
  EXPECT_EQ(Verify(serial, Otp(now_ - 1, 9)), 1);
  EXPECT_EQ(out_, "replayed\n");
  // The token's next generation is new.
  EXPECT_EQ(Verify(serial, Otp(now_, 3)), 0);
  EXPECT_EQ(out_, "valid\n");
  // The serial as the token shows it is the same token.
  const std::string dashed =
      serial.substr(0, 4) + "-" + serial.substr(4, 4) + "-" + serial.substr(8, 4);
  // The dashed serial normalizes to the same token, and counter 3 has already been used.
  EXPECT_EQ(Verify(dashed, Otp(now_, 3)), 1);
  EXPECT_EQ(out_, "replayed\n");
  EXPECT_EQ(Verify(serial.substr(0, 4) + " " + serial.substr(4), Otp(now_, 4)), 0);
}

TEST_F(VerifyCommandTest, TenFailuresInARowLockUntilUnlock) {
  const std::string serial = NewToken();
  // Thirty minutes ahead is outside the accepted minutes and outside the range in which a clock
  // offset is reported, so each try is a plain "invalid".
  const std::string wrong = Otp(now_ + 30, 0);
  // Nine failures, then a valid password resets the count.
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(Verify(serial, wrong), 1);
  EXPECT_EQ(Verify(serial, Otp(now_, 0)), 0);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Verify(serial, wrong), 1);
    EXPECT_EQ(out_, "invalid\n");
  }
  // A replay counts too: the tenth result other than valid locks.
  EXPECT_EQ(Verify(serial, Otp(now_, 0)), 1);
  EXPECT_EQ(out_, "replayed\n");
  EXPECT_EQ(Verify(serial, Otp(now_, 1)), 1);
  EXPECT_EQ(out_, "locked\n");

  EXPECT_EQ(Run({"--data", dir_, "--serial", serial}, true), 0);
  EXPECT_EQ(out_, "unlocked\n");
  EXPECT_EQ(Verify(serial, Otp(now_, 1)), 0);
  // Unlocking a serial with no token exits 1 and prints "unknown"; it is not treated as an
  // argument error.
  EXPECT_EQ(Run({"--data", dir_, "--serial", "000000000000"}, true), 1);
  EXPECT_EQ(out_, "unknown\n");
}

TEST_F(VerifyCommandTest, APasswordOfANearbyMinuteTellsHowFarTheTokensClockIs) {
  struct Case {
    std::int64_t shown;  // the minute the token thinks it is
    std::optional<int> offset;
  };
  // Offsets are found from 11 minutes behind to 10 minutes ahead. For example, a password of now_
  // - 5 reports -5. At 12 behind or 11 ahead, no offset is reported.
  const Case cases[] = {{now_ - 5, -5},           {now_ - 2, -2},
                        {now_ - 11, -11},         {now_ + 1, 1},
                        {now_ + 10, 10},          {now_ - 12, std::nullopt},
                        {now_ + 11, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown - now_);
    const std::string serial = NewToken();
    const VerifyOutcome outcome =
        VerifyPassword(*pool_->Acquire(), *vault_, serial, Otp(c.shown, 4), now_);
    // The result is still invalid even when the password matched another minute. Only the offset
    // reports the match.
    EXPECT_EQ(outcome.result, VerifyResult::kInvalid);
    EXPECT_EQ(outcome.clockOffsetMinutes, c.offset);
    EXPECT_EQ(outcome.service, "1001");
  }
  // The command says it on standard error and keeps standard output to the word.
  EXPECT_EQ(Verify(NewToken(), Otp(now_ - 5, 0)), 1);
  EXPECT_EQ(out_, "invalid\n");
  EXPECT_NE(err_.find("behind"), std::string::npos) << err_;
}

TEST_F(VerifyCommandTest, TwoCheckersOfOnePasswordAtOnceGiveOneValid) {
  const std::string serial = NewToken();
  const std::string otp = Otp(now_, 0);
  // Sized before any thread starts, so each thread writes only its own element.
  std::vector<VerifyResult> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      // Own connections, as separate processes would have.
      std::string error;
      auto pool = OpenStorage(places_, false, 1, *files_, &error);
      // A failed ASSERT here leaves only the lambda, and that result keeps its default value.
      ASSERT_TRUE(pool) << error;
      results[i] = VerifyPassword(*pool->Acquire(), *vault_, serial, otp, now_).result;
    });
  }
  for (auto& t : threads)
    t.join();
  // Eight concurrent checks of one password: exactly one is valid and the other seven are replays.
  // The check and the record of the accepted password must therefore act as one step across
  // connections.
  EXPECT_EQ(std::count(results.begin(), results.end(), VerifyResult::kValid), 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), VerifyResult::kReplayed),
            static_cast<long>(results.size() - 1));
}

TEST_F(VerifyCommandTest, UnknownSerialIsAResultAndBadArgumentsAreErrors) {
  const std::string otp = Otp(now_, 0);
  // An unknown serial is a result (exit 1), not an error.
  EXPECT_EQ(Verify("000000000000", otp), 1);
  EXPECT_EQ(out_, "unknown\n");

  // Each case exits 2, prints nothing on standard output, and names the program on standard error.
  // The cases are: a path as the serial, a missing data folder, a password one character short, a
  // letter in it, an impossible day, no --otp, an unsupported --db scheme, and an absent master
  // key file.
  const CommandArgs errors[] = {
      {"--data", dir_, "--serial", "../tokens/x", "--otp", otp},
      {"--data", dir_ + "/elsewhere", "--serial", "000000000000", "--otp", otp},
      {"--data", dir_, "--serial", "000000000000", "--otp", otp.substr(1)},
      {"--data", dir_, "--serial", "000000000000", "--otp", "1234567a"},
      {"--data", dir_, "--serial", "000000000000", "--otp", otp, "--time", "202302300000"},
      {"--data", dir_, "--serial", "000000000000"},
      {"--data", dir_, "--serial", "000000000000", "--otp", otp, "--db", "mysql://x"},
      {"--data", dir_, "--serial", "000000000000", "--otp", otp, "--master-key",
       dir_ + "/absent.key"},
  };
  for (const CommandArgs& args : errors) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(Run(args, false), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("ravo-issuer"), std::string::npos) << err_;
  }
  // The missing data folder is not created as a side effect of the failed run.
  EXPECT_FALSE(fs::exists(dir_ + "/elsewhere")) << "verify creates nothing";
}

TEST_F(VerifyCommandTest, AnotherMasterKeyIsRefusedNotTakenForWrongPasswords) {
  const std::string serial = NewToken();
  const std::string otherKey = dir_ + "/other.key";
  // The wrong key has the right size, so only opening the sealed seed can show that it does not
  // match.
  ASSERT_TRUE(Replaced(WriteFileAtomic(*files_, otherKey, Bytes(32, 1), 0600)));
  EXPECT_EQ(
      Run({"--data", dir_, "--master-key", otherKey, "--serial", serial, "--otp", Otp(now_, 0)},
          false),
      2);
  EXPECT_NE(err_.find("master key"), std::string::npos) << err_;
  const std::string shortKey = dir_ + "/short.key";
  ASSERT_TRUE(Replaced(WriteFileAtomic(*files_, shortKey, Bytes(31, 1), 0600)));
  EXPECT_EQ(
      Run({"--data", dir_, "--master-key", shortKey, "--serial", serial, "--otp", Otp(now_, 0)},
          false),
      2);
  EXPECT_NE(err_.find("32 bytes"), std::string::npos) << err_;
  // Nothing was counted against the token.
  EXPECT_EQ(Verify(serial, Otp(now_, 0)), 0);
}

}  // namespace
}  // namespace ravo::server
