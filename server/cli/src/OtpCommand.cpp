// SPDX-License-Identifier: Apache-2.0
#include "server/OtpCommand.h"

#include <cstdint>
#include <limits>
#include <string>

#include "crypto/Secure.h"
#include "otp/OtpEngine.h"
#include "otp/TimeText.h"
#include "platform/Hex.h"
#include "server/CommandOptions.h"

namespace ravo::server {
namespace {

constexpr std::string_view kName = "otp";

// All four options are required, so each Get in RunOtpCommand has a value once parsing succeeded.
const CommandOption kOptions[] = {
    {{"seed", 0, "HEX128", ""}, true},
    {{"hwinfo", 0, "HEX32", ""}, true},
    {{"time", 0, "YYYYMMDDhhmm", ""}, true},
    {{"counter", 0, "N", ""}, true},
};

// A non-negative decimal number that fits a signed 32-bit integer.
std::optional<std::int32_t> ParseCounter(std::string_view text) {
  // At most ten digits, so the 64-bit sum below cannot overflow (9999999999 fits easily). The
  // range check then refuses "2147483648", which passes this one.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text)
    value = value * 10 + (c - '0');
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

Subcommand OtpSubcommand() {
  return {std::string(kName), "--seed HEX128 --hwinfo HEX32 --time YYYYMMDDhhmm --counter N",
          "compute the eight-digit password a token shows",
          "  --seed HEX128         the service's 64-byte seed, in hexadecimal\n"
          "  --hwinfo HEX32        the token's 16-byte hardware value, in hexadecimal; as on\n"
          "                        the token, only its bytes before the first 00 are hashed\n"
          "  --time YYYYMMDDhhmm   the minute in UTC (the token's clock minus nine hours)\n"
          "  --counter N           the generation counter (0 for the first password of a\n"
          "                        minute); only its low eight bits count\n",
          RunOtpCommand};
}

int RunOtpCommand(const CommandArgs& args, CommandIo& io) {
  std::string error;
  const auto options = ParseCommandOptions(args, kOptions, &error);
  if (!options)
    return UsageError(kName, error, io);

  std::optional<Bytes> seed = ParseHexBytes(*options->Get("seed"), kOtpSeedBytes, &error);
  if (!seed)
    return UsageError(kName, "--seed " + error, io);
  // From here the seed is held only by wipedSeed; the hardware value below is not wrapped.
  Wiped<Bytes> wipedSeed(std::move(*seed));
  const std::optional<Bytes> hw = ParseHexBytes(*options->Get("hwinfo"), kOtpHwSize, &error);
  if (!hw)
    return UsageError(kName, "--hwinfo " + error, io);
  const std::string time = *options->Get("time");
  if (!CheckTimeText(time, &error))
    return UsageError(kName, "--time " + error, io);
  const std::optional<std::int32_t> counter = ParseCounter(*options->Get("counter"));
  if (!counter)
    return UsageError(kName, "--counter must be a whole number from 0 to 2147483647", io);

  // ComputeOtp gets the time text already checked by CheckTimeText and the counter already in
  // range.
  io.out << ComputeOtp(*wipedSeed, time, *counter, hw->data()) << '\n';
  io.out.flush();
  // The stream is tested after the flush, so a write that failed, for example to a closed pipe,
  // exits 1 rather than kExitOk.
  return io.out ? kExitOk : 1;
}

}  // namespace ravo::server
