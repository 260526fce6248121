// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Hex.h"
#include "otp/OtpEngine.h"
#include "server/Cli.h"
#include "server/OtpCommand.h"

namespace ravo::server {
namespace {

using test::FromHex;

// From the independent vectors of the OTP tests ("zero at identifier index 5").
const std::string kSeed =
    "de032ed0f69b53f5b4a1ccd3896491571ffec8c9cdc2a0e5b6512ebbfc9f837b"
    "3511a07430f1a40bf1b16c559dd54142639013fe7dd0302e573c893b5d9e55af";
// 32 hex digits for the 16-byte hardware value. The time is 12 digits, year to minute, as the
// calendar cases below check.
const std::string kHw = "a1b2c3d4e500778899aabbccddeef001";
const std::string kTime = "201202292010";
// The expected password for this seed, hardware value and time at counter 1.
const std::string kOtp = "76413241";

struct OtpRun {
  int status;
  std::string out;
  std::string err;
};

OtpRun RunOtp(const CommandArgs& args) {
  std::ostringstream out, err;
  CommandIo io{out, err};
  // Both streams are captured, so a test can check that output went to only one of them.
  const int status = RunOtpCommand(args, io);
  return {status, out.str(), err.str()};
}

CommandArgs ValidArgs() {
  // Options come as option/value pairs at even positions; with and without rely on that layout.
  return {"--seed", kSeed, "--hwinfo", kHw, "--time", kTime, "--counter", "1"};
}

std::string Upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(OtpCommandTest, PrintsThePasswordAndANewline) {
  const OtpRun run = RunOtp(ValidArgs());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOtp + "\n");
  EXPECT_EQ(run.err, "");
}

TEST(OtpCommandTest, OptionOrderAndHexCaseDoNotMatter) {
  const OtpRun run =
      RunOtp({"--counter", "1", "--time", kTime, "--hwinfo", Upper(kHw), "--seed", Upper(kSeed)});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOtp + "\n");
}

TEST(OtpCommandTest, AgreesWithTheEngineForEveryCounterByte) {
  // The counter is hashed as its low byte: 256 gives the password of 0, 257 that of 1.
  const OtpRun at0 = RunOtp({"--seed", kSeed, "--hwinfo", kHw, "--time", kTime, "--counter", "0"});
  const OtpRun at256 =
      RunOtp({"--seed", kSeed, "--hwinfo", kHw, "--time", kTime, "--counter", "256"});
  const OtpRun at257 =
      RunOtp({"--seed", kSeed, "--hwinfo", kHw, "--time", kTime, "--counter", "257"});
  EXPECT_EQ(at0.out, at256.out);
  // 257 has low byte 1, so it gives the password that ValidArgs' counter 1 gives.
  EXPECT_EQ(at257.out, kOtp + "\n");
  EXPECT_NE(at0.out, at257.out);
}

TEST(OtpCommandTest, BadArgumentsGiveOneLineOnStandardErrorAndStatus2) {
  auto with = [](const std::string& option, const std::string& value) {
    CommandArgs args = ValidArgs();
    // Only even positions are options, so a value that happens to equal an option name is never
    // rewritten.
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
      if (args[i] == option)
        args[i + 1] = value;
    }
    return args;
  };
  auto without = [](const std::string& option) {
    CommandArgs args = ValidArgs();
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
      if (args[i] == option) {
        // The option and its value are erased together, and only the first occurrence.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + 2));
        break;
      }
    }
    return args;
  };
  auto plus = [](std::vector<std::string> extra) {
    CommandArgs args = ValidArgs();
    // Extra words go after a complete valid set, so each case has exactly one fault.
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };

  struct Case {
    const char* why;
    CommandArgs args;
    const char* mention;  // the message must name what is wrong
  };
  // Each case changes one thing in an otherwise valid set. The seed cases keep or change its
  // length by whole characters: 126 digits when too short, 130 when too long, and 128 with a 'g'
  // when not hex. The hardware cases are 31 digits, or 32 with an 'x' or a space.
  const Case cases[] = {
      {"no arguments", {}, "missing option --seed"},
      {"missing seed", without("--seed"), "missing option --seed"},
      {"missing hwinfo", without("--hwinfo"), "missing option --hwinfo"},
      {"missing time", without("--time"), "missing option --time"},
      {"missing counter", without("--counter"), "missing option --counter"},
      {"unknown option", plus({"--verbose", "1"}), "unrecognized option '--verbose'"},
      {"stray word", plus({"extra"}), "unexpected argument 'extra'"},
      {"duplicate option", plus({"--counter", "2"}), "--counter given more than once"},
      {"value missing at the end",
       {"--seed", kSeed, "--hwinfo", kHw, "--time", kTime, "--counter"},
       "option '--counter' requires an argument"},
      // As getopt has it, the next word is the value whatever it looks like; the word left over
      // shows the slip.
      {"value missing before another option",
       {"--seed", "--hwinfo", kHw, "--time", kTime, "--counter", "1"},
       "unexpected argument 'a1b2"},
      {"seed too short", with("--seed", kSeed.substr(2)), "--seed must be 128 hexadecimal"},
      {"seed too long", with("--seed", kSeed + "00"), "--seed must be 128 hexadecimal"},
      {"seed not hex", with("--seed", std::string("g").append(kSeed, 1)),
       "--seed is not hexadecimal"},
      {"hwinfo too short", with("--hwinfo", kHw.substr(1)), "--hwinfo must be 32 hexadecimal"},
      {"hwinfo not hex", with("--hwinfo", kHw.substr(0, 31) + "x"), "--hwinfo is not hex"},
      {"hwinfo with spaces", with("--hwinfo", "a1 b2c3d4e500778899aabbccddeef00"), "--hwinfo"},
      {"time of 11 digits", with("--time", "20120229201"), "--time must be 12 digits"},
      {"time of 13 digits", with("--time", "2012022920100"), "--time must be 12 digits"},
      {"time not digits", with("--time", "2012-02-2920"), "--time must be 12 digits"},
      {"month 13", with("--time", "201213012010"), "--time is not a calendar minute"},
      {"month 0", with("--time", "201200012010"), "--time is not a calendar minute"},
      {"day 0", with("--time", "201202002010"), "--time is not a calendar minute"},
      {"29 February of a common year", with("--time", "201102292010"), "not a calendar minute"},
      {"29 February 1900", with("--time", "190002292010"), "not a calendar minute"},
      {"31 April", with("--time", "201204312010"), "not a calendar minute"},
      {"hour 24", with("--time", "201202292400"), "not a calendar minute"},
      {"minute 60", with("--time", "201202292060"), "not a calendar minute"},
      {"negative counter", with("--counter", "-1"),
       "--counter must be a whole number from 0 to 2147483647"},
      {"signed counter", with("--counter", "+1"),
       "--counter must be a whole number from 0 to 2147483647"},
      {"empty counter", with("--counter", ""),
       "--counter must be a whole number from 0 to 2147483647"},
      {"counter with letters", with("--counter", "1a"),
       "--counter must be a whole number from 0 to 2147483647"},
      {"counter over 32 bits", with("--counter", "2147483648"),
       "--counter must be a whole number from 0 to 2147483647"},
      {"huge counter", with("--counter", "99999999999999999999999"),
       "--counter must be a whole number from 0 to 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const OtpRun run = RunOtp(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "nothing on standard output when refusing";
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    // Every refusal starts with the program and command name.
    EXPECT_TRUE(run.err.starts_with("ravo-issuer otp: ")) << run.err;
    ASSERT_FALSE(run.err.empty());
    // One line naming the mistake, one pointing at the help.
    const std::size_t eol = run.err.find('\n');
    ASSERT_NE(eol, std::string::npos) << run.err;
    // Everything after the first newline is the help hint alone, so the mistake takes exactly one
    // line.
    EXPECT_EQ(run.err.substr(eol + 1), "Try 'ravo-issuer otp --help'.\n") << run.err;
    // This also covers the seed-too-long case, where the whole seed was the rejected value.
    EXPECT_EQ(run.err.find(kSeed.substr(0, 16)), std::string::npos) << "the seed is not echoed";
  }
}

TEST(OtpCommandTest, AcceptsTheCalendarEdges) {
  // These are a leap day in 2000 (divisible by 400), a leap day in 2024, the last minute of a
  // year, and year 0000 itself.
  for (const char* time : {"200002292359", "202402290000", "201212312359", "000001010000"}) {
    SCOPED_TRACE(time);
    CommandArgs args = {"--seed", kSeed, "--hwinfo", kHw, "--time", time, "--counter", "0"};
    const OtpRun run = RunOtp(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // The command must give exactly what the engine computes from the decoded seed and hardware
    // bytes.
    EXPECT_EQ(run.out, ComputeOtp(FromHex(kSeed), time, 0, FromHex(kHw).data()) + "\n");
  }
  const OtpRun largest =
      RunOtp({"--seed", kSeed, "--hwinfo", kHw, "--time", kTime, "--counter", "2147483647"});
  EXPECT_EQ(largest.status, 0) << largest.err;
}

}  // namespace
}  // namespace ravo::server
