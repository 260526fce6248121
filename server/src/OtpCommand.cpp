// SPDX-License-Identifier: Apache-2.0
#include "server/OtpCommand.h"

#include <string>

#include "crypto/Secure.h"
#include "otp/OtpEngine.h"
#include "server/Args.h"

namespace ravo::server {
namespace {

constexpr std::string_view kName = "otp";

}  // namespace

Subcommand OtpSubcommand() {
  // Bundles the usage line, a one-line summary and the per-option help with RunOtpCommand as the
  // handler.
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
  // Every value below is read with at(), so a successful parse has to mean all four options are
  // present.
  const auto options = ParseOptions(
      args, {{"--seed", true}, {"--hwinfo", true}, {"--time", true}, {"--counter", true}}, &error);
  if (!options)
    return UsageError(kName, error, io);

  std::optional<Bytes> seed = ParseHexBytes(options->at("--seed"), kOtpSeedBytes, &error);
  if (!seed)
    return UsageError(kName, "--seed " + error, io);
  // From here the seed lives in the Wiped holder on every return path, including the usage errors
  // for the later options.
  Wiped<Bytes> wipedSeed(std::move(*seed));
  // The length check to kOtpHwSize is what lets ComputeOtp be given only hw->data() below.
  const std::optional<Bytes> hw = ParseHexBytes(options->at("--hwinfo"), kOtpHwSize, &error);
  if (!hw)
    return UsageError(kName, "--hwinfo " + error, io);
  const std::string& time = options->at("--time");
  if (!CheckTimeText(time, &error))
    return UsageError(kName, "--time " + error, io);
  const std::optional<std::int32_t> counter = ParseCounter(options->at("--counter"), &error);
  if (!counter)
    return UsageError(kName, "--counter " + error, io);

  io.out << ComputeOtp(*wipedSeed, time, *counter, hw->data()) << '\n';
  io.out.flush();
  // The exit status reports whether the write and flush succeeded, so a closed output gives 1 even
  // though the password was computed.
  return io.out ? kExitOk : 1;
}

}  // namespace ravo::server
