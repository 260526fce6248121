/*
 * Checks an eight-digit password against a token recorded by TokenLedger. RunVerifyCommand parses
 * the options and takes the given minute, or the current UTC minute. It loads the token from the
 * data folder, then recomputes the password for that minute and the one before, with each counter
 * from 0 to kVerifyMaxCounter. PreviousMinute steps back one minute through days since the epoch
 * and CivilFromUnix, and TimeText turns the result back into YYYYMMDDhhmm.
 */
#include "server/VerifyCommand.h"

#include <cstdio>

#include "crypto/Secure.h"
#include "otp/OtpEngine.h"
#include "platform/Linux.h"
#include "server/Args.h"
#include "server/TokenLedger.h"

namespace ravo::server {
namespace {

constexpr std::string_view kName = "verify";

// Does no digit check, so it relies on text that CheckTimeText or TimeText has already produced.
int Number(std::string_view digits) {
  int v = 0;
  for (const char c : digits)
    v = v * 10 + (c - '0');
  return v;
}

std::string TimeText(const CivilTime& t) {
  char text[16];
  // year % 10000 keeps the year to four digits, so the twelve digits and the NUL fit the 16-byte
  // buffer.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", t.year % 10000, t.month, t.day, t.hour,
                t.minute);
  return text;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as the last months of the year before, so a leap day falls at the
  // end of the computed year.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  // Day of the year counted from March 1. As a check, 1970-01-01 gives y=1969, era 4, yoe 369 and
  // doy 306, so doe is 135080. Then 4*146097 + 135080 - 719468 = 0.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// Goes through Unix seconds so that month, year and leap-day borders roll over. For example,
// 202401010000 becomes 202312312359.
std::string PreviousMinute(std::string_view t) {
  const std::int64_t days =
      DaysFromCivil(Number(t.substr(0, 4)), Number(t.substr(4, 2)), Number(t.substr(6, 2)));
  const std::int64_t seconds =
      days * 86400 + Number(t.substr(8, 2)) * 3600 + Number(t.substr(10, 2)) * 60 - 60;
  return TimeText(CivilFromUnix(seconds));
}

Subcommand VerifySubcommand() {
  return {std::string(kName), "--data DIR --serial SN --otp DIGITS [--time YYYYMMDDhhmm]",
          "check a password against an issued token",
          "  --data DIR            the data folder of 'serve'\n"
          "  --serial SN           the token's serial number (OtpSN)\n"
          "  --otp DIGITS          the eight digits the token shows\n"
          "  --time YYYYMMDDhhmm   the minute in UTC (default: now); the minute before is\n"
          "                        accepted too, with generation counters 0 to 9\n"
          "Prints 'valid' (exit 0) or 'invalid' (exit 1); an unknown serial or bad arguments\n"
          "exit 2.\n",
          [](const CommandArgs& args, CommandIo& io) {
            const auto files = MakeLinuxFileSystem();
            const auto clock = MakeSystemClock();
            return RunVerifyCommand(args, io, *files, *clock);
          }};
}

int RunVerifyCommand(const CommandArgs& args, CommandIo& io, FileSystem& files, Clock& clock) {
  std::string error;
  const auto options = ParseOptions(
      args, {{"--data", true}, {"--serial", true}, {"--otp", true}, {"--time", false}}, &error);
  if (!options)
    return UsageError(kName, error, io);
  const std::string& otp = options->at("--otp");
  // The length and digits are checked here, because DigestEqual below reads exactly kOtpDigits
  // bytes of otp.
  if (otp.size() != kOtpDigits || otp.find_first_not_of("0123456789") != std::string::npos) {
    return UsageError(kName, "--otp must be eight digits", io);
  }
  std::string time;
  if (const auto it = options->find("--time"); it != options->end()) {
    time = it->second;
    if (!CheckTimeText(time, &error))
      return UsageError(kName, "--time " + error, io);
  } else {
    // Milliseconds are divided down to whole seconds, and TimeText drops the seconds, leaving the
    // current UTC minute.
    time = TimeText(CivilFromUnix(clock.UnixMillis() / 1000));
  }

  TokenLedger ledger(files, options->at("--data"));
  std::optional<IssuedToken> token = ledger.Find(options->at("--serial"));
  if (!token) {
    return UsageError(kName, "no issued token with serial '" + options->at("--serial") + "'", io);
  }
  // Moves the seed out of the token into a Wiped holder for the comparisons.
  Wiped<Bytes> seed(std::move(token->seed));

  bool valid = false;
  // Tries 2 * (kVerifyMaxCounter + 1) candidates; with the counters 0 to 9 from the help text,
  // that is 20.
  for (const std::string& minute : {time, PreviousMinute(time)}) {
    for (int counter = 0; counter <= kVerifyMaxCounter; ++counter) {
      std::string expected = ComputeOtp(*seed, minute, counter, token->hwInfo.data());
      // Every candidate is compared, so the time taken does not tell which one matched.
      valid |= DigestEqual(expected.data(), otp.data(), kOtpDigits);
      Cleanse(expected);
    }
  }
  io.out << (valid ? "valid" : "invalid") << '\n';
  io.out.flush();
  // A wrong password exits 1, unlike bad arguments and unknown serials, which go through
  // UsageError.
  return valid ? kExitOk : 1;
}

}  // namespace ravo::server
