// SPDX-License-Identifier: Apache-2.0
#include "server/VerifyCommand.h"

#include "crypto/Random.h"
#include "otp/TimeText.h"
#include "platform/Linux.h"
#include "server/CommandOptions.h"
#include "server/Storage.h"
#include "server/Verifier.h"

namespace ravo::server {
namespace {

// The two subcommand names, used both to register the commands and to prefix every message they
// print, as in "<program> verify: ...".
constexpr std::string_view kVerify = "verify";
constexpr std::string_view kUnlock = "unlock";

// The options flagged true (--serial and --otp) are the ones the usage shows without brackets, and
// RunVerifyCommand reads their values without checking for absence.
const CommandOption kVerifyOptions[] = {
    {{"data", 0, "DIR", ""}},         {{"db", 0, "URL", ""}},
    {{"master-key", 0, "FILE", ""}},  {{"serial", 0, "SN", ""}, true},
    {{"otp", 0, "DIGITS", ""}, true}, {{"time", 0, "YYYYMMDDhhmm", ""}},
};

// Unlock declares no --master-key: it only clears a lock in the database and never opens the
// vault.
const CommandOption kUnlockOptions[] = {
    {{"data", 0, "DIR", ""}},
    {{"db", 0, "URL", ""}},
    {{"serial", 0, "SN", ""}, true},
};

// Both commands resolve their storage places from the same three options; unlock declares no
// master-key option, and it never opens the vault.
StoragePlaces PlacesOf(const CommandOptions& options) {
  return server::PlacesOf(options.Get("data"), options.Get("db"), options.Get("master-key"));
}

// Reports a failure at run time rather than a bad command line: prints "<program> <command>:
// message" to stderr and returns kExitUsage, the same code as usage errors, which the help texts
// give as exit 2.
int Fail(std::string_view command, std::string_view message, CommandIo& io) {
  io.err << kProgramName << ' ' << command << ": " << message << '\n';
  return kExitUsage;
}

}  // namespace

// The lambda builds the real file system and clock and passes them in, so RunVerifyCommand itself
// depends on neither.
Subcommand VerifySubcommand() {
  return {std::string(kVerify),
          "[--data DIR] [--db URL] [--master-key FILE] --serial SN --otp DIGITS\n"
          "                          [--time YYYYMMDDhhmm]",
          "check a password against an issued token",
          "  --data DIR            the data folder of 'serve' (default ./ravo-issuer-data)\n"
          "  --db URL              the database of 'serve' (default sqlite:DATA/issuer.db)\n"
          "  --master-key FILE     default DATA/master.key\n"
          "  --serial SN           the token's serial number, dashes and spaces allowed\n"
          "  --otp DIGITS          the eight digits the token shows\n"
          "  --time YYYYMMDDhhmm   the minute in UTC (default: now); the minute before is\n"
          "                        accepted too, with generation counters 0 to 9\n"
          "\n"
          "Prints valid (exit 0), or invalid, replayed, locked or unknown (exit 1); errors\n"
          "exit 2. A password is accepted once; ten results in a row other than valid lock\n"
          "the token until 'ravo-issuer unlock'.\n",
          [](const CommandArgs& args, CommandIo& io) {
            const auto files = MakeLinuxFileSystem();
            const auto clock = MakeSystemClock();
            return RunVerifyCommand(args, io, *files, *clock);
          }};
}

// Unlocking does not depend on the time, so this lambda builds no clock.
Subcommand UnlockSubcommand() {
  return {std::string(kUnlock), "[--data DIR] [--db URL] --serial SN",
          "let a locked token verify again",
          "  --data DIR   the data folder of 'serve' (default ./ravo-issuer-data)\n"
          "  --db URL     the database of 'serve' (default sqlite:DATA/issuer.db)\n"
          "  --serial SN  the token's serial number, dashes and spaces allowed\n"
          "\n"
          "Clears the lock and the count of failed checks. Prints unlocked (exit 0) or\n"
          "unknown (exit 1); errors exit 2.\n",
          [](const CommandArgs& args, CommandIo& io) {
            const auto files = MakeLinuxFileSystem();
            return RunUnlockCommand(args, io, *files);
          }};
}

// Every input is checked before storage is touched, so a malformed command never opens the
// database; exit is 0 for valid, 1 for any other verdict, kExitUsage for errors.
int RunVerifyCommand(const CommandArgs& args, CommandIo& io, FileSystem& files, Clock& clock) {
  std::string error;
  const auto options = ParseCommandOptions(args, kVerifyOptions, &error);
  if (!options)
    return UsageError(kVerify, error, io);
  const std::string otp = *options->Get("otp");
  if (!IsPasswordText(otp))
    return UsageError(kVerify, "--otp must be eight digits", io);
  // Dashes and spaces are removed here, so "1234-5678-9012" and "123456789012" look up the same
  // token.
  const std::optional<std::string> serial = NormalizeSerial(*options->Get("serial"));
  if (!serial) {
    return UsageError(kVerify, "--serial must be digits, with or without dashes or spaces", io);
  }
  // Whole minutes since the Unix epoch; for example, 1,700,000,123,456 ms gives 28,333,335.
  std::int64_t minute = clock.UnixMillis() / 60'000;
  // --time replaces the clock; the text is checked first, so MinuteOfTimeText only ever sees valid
  // text.
  if (const std::optional<std::string> time = options->Get("time")) {
    if (!CheckTimeText(*time, &error))
      return UsageError(kVerify, "--time " + error, io);
    minute = MinuteOfTimeText(*time);
  }

  const StoragePlaces places = PlacesOf(*options);
  // Storage is opened before the vault because OpenVault takes the pool.
  const auto pool = OpenStorage(places, false, 1, files, &error);
  if (!pool)
    return Fail(kVerify, error, io);
  // The random source is made only because OpenVault requires one.
  const auto random = MakeOpenSslRandom();
  const auto vault = OpenVault(places, *pool, false, files, *random, &error);
  if (!vault)
    return Fail(kVerify, error, io);
  const auto db = pool->Acquire();
  const VerifyOutcome outcome = VerifyPassword(*db, *vault, *serial, otp, minute);
  // kError is the only outcome treated as a failure rather than printed as a verdict.
  if (outcome.result == VerifyResult::kError)
    return Fail(kVerify, "the database failed or the token's record is damaged", io);
  io.out << ResultWord(outcome.result) << '\n';
  // The verdict on stdout is flushed before the clock note goes to stderr, so it comes first when
  // both streams share a terminal.
  io.out.flush();
  // For example, off = -1 prints "of 1 minute ago; its clock is behind (clock_offset_minutes -1)",
  // and off = 3 prints "of 3 minutes ahead; its clock is ahead".
  if (outcome.clockOffsetMinutes) {
    const int off = *outcome.clockOffsetMinutes;
    io.err << kProgramName << ' ' << kVerify << ": the password is the token's of "
           << (off < 0 ? -off : off) << " minute" << (off == 1 || off == -1 ? "" : "s")
           << (off < 0 ? " ago" : " ahead") << "; its clock is " << (off < 0 ? "behind" : "ahead")
           << " (clock_offset_minutes " << off << ")\n";
  }
  return outcome.result == VerifyResult::kValid ? kExitOk : 1;
}

int RunUnlockCommand(const CommandArgs& args, CommandIo& io, FileSystem& files) {
  std::string error;
  const auto options = ParseCommandOptions(args, kUnlockOptions, &error);
  if (!options)
    return UsageError(kUnlock, error, io);
  const std::optional<std::string> serial = NormalizeSerial(*options->Get("serial"));
  if (!serial) {
    return UsageError(kUnlock, "--serial must be digits, with or without dashes or spaces", io);
  }
  const auto pool = OpenStorage(PlacesOf(*options), false, 1, files, &error);
  if (!pool)
    return Fail(kUnlock, error, io);
  bool failed = false;
  // Unlock returns whether a token with that serial exists, and `failed` reports a database fault;
  // the fault is checked first so it is never printed as "unknown".
  const bool unlocked = pool->Acquire()->Unlock(*serial, &failed);
  if (failed)
    return Fail(kUnlock, "the database failed", io);
  io.out << (unlocked ? "unlocked" : "unknown") << '\n';
  io.out.flush();
  return unlocked ? kExitOk : 1;
}

}  // namespace ravo::server
