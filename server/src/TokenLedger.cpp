/*
 * Stores each issued token as a small key=value text file at DATA/tokens/SERIAL.token and reads it
 * back. Open must run first, since it creates both folders. Add keeps drawing random serials until
 * one has no file yet. It then writes the service, the hex seed, the hex hardware value and the
 * issue time in one atomic write with owner-only mode. Find builds an IssuedToken only when the
 * serial is plain digits and every field in the file parses; the seed text stays in Wiped holders
 * while it is read.
 */
#include "server/TokenLedger.h"

#include <algorithm>

#include "crypto/Secure.h"
#include "platform/Hex.h"
#include "server/Args.h"

namespace ravo::server {
namespace {

constexpr unsigned kDirMode = 0700;
constexpr unsigned kFileMode = 0600;
// Byte limit passed to ReadFile, so Find never loads more than 4 KiB of a token file.
constexpr std::size_t kMaxTokenFile = 4096;

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of "key=" on its own line.
std::optional<std::string> LineValue(std::string_view text, std::string_view key) {
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t eol = text.find('\n', from);
    if (eol == std::string_view::npos)
      eol = text.size();
    const std::string_view line = text.substr(from, eol - from);
    // The '=' must come right after the key, so "seedx=1" does not match "seed". "seed=" with
    // nothing after it matches and yields an empty string. Only the first matching line counts.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      return std::string(line.substr(key.size() + 1));
    }
    // After the last line, from passes text.size() and the loop ends.
    from = eol + 1;
  }
  return std::nullopt;
}

}  // namespace

bool TokenLedger::Open(std::string* error) {
  if (!files_.CreateDirectory(dataDirectory_, kDirMode) ||
      !files_.CreateDirectory(dataDirectory_ + "/tokens", kDirMode)) {
    *error = "cannot create the data folder " + dataDirectory_;
    return false;
  }
  return true;
}

std::string TokenLedger::PathOf(std::string_view serial) const {
  return dataDirectory_ + "/tokens/" + std::string(serial) + ".token";
}

std::optional<std::string> TokenLedger::Add(std::string_view serviceId, ByteView seed,
                                            ByteView hwInfo, std::int64_t issuedAt,
                                            RandomSource& random) {
  // Twelve random digits; a serial already on file is drawn again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::uint8_t raw[8];
    random.Fill(raw, sizeof raw);
    std::uint64_t value = 0;
    // Joins the eight random bytes big-endian into one 64-bit value.
    for (const std::uint8_t b : raw)
      value = (value << 8) | b;
    // The modulo keeps the value below 10^12, and the insert pads it with leading zeros to
    // kSerialDigits characters. For example, a value of 42 becomes "000000000042".
    std::string serial = std::to_string(value % 1'000'000'000'000ULL);
    serial.insert(0, kSerialDigits - serial.size(), '0');
    if (files_.CanOpenForRead(PathOf(serial)))
      continue;

    Wiped<std::string> text("serial=" + serial + "\nservice=" + std::string(serviceId) +
                            "\nseed=" + ToHex(seed) + "\nhwinfo=" + ToHex(hwInfo) +
                            "\nissued=" + std::to_string(issuedAt) + "\n");
    // A failed write gives nullopt at once; no other serial is tried.
    if (!Replaced(WriteFileAtomic(files_, PathOf(serial), AsBytes(*text), kFileMode)))
      return std::nullopt;
    return serial;
  }
  // All sixteen draws hit existing files.
  return std::nullopt;
}

std::optional<IssuedToken> TokenLedger::Find(std::string_view serial) {
  // The serial must be 1 to 19 decimal digits before PathOf sees it, so the path is always
  // tokens/DIGITS.token.
  if (serial.empty() || serial.size() > 19 || !AllDigits(serial))
    return std::nullopt;
  auto bytes = files_.ReadFile(PathOf(serial), kMaxTokenFile);
  if (!bytes)
    return std::nullopt;
  Wiped<Bytes> file(std::move(*bytes));
  const std::string_view text = AsText(*file);
  IssuedToken token;
  token.serial = std::string(serial);
  const auto service = LineValue(text, "service");
  // A missing seed line becomes an empty string, which still sits in a Wiped holder and then fails
  // ParseHexBytes below.
  Wiped<std::string> seedHex(LineValue(text, "seed").value_or(""));
  const auto hwHex = LineValue(text, "hwinfo");
  const auto issued = LineValue(text, "issued");
  // The file's own serial line must equal the serial asked for. A missing line is nullopt, which
  // compares unequal.
  if (LineValue(text, "serial") != token.serial || !service || !hwHex || !issued) {
    return std::nullopt;
  }
  std::string error;
  auto seed = ParseHexBytes(*seedHex, 64, &error);
  const auto hw = ParseHexBytes(*hwHex, 16, &error);
  // At most 18 digits keeps the value below 10^18, so std::stoll cannot overflow a 64-bit integer,
  // whose maximum has 19 digits.
  if (!seed || !hw || issued->empty() || issued->size() > 18 || !AllDigits(*issued)) {
    // A seed that parsed is cleared before the rejection returns.
    if (seed)
      Cleanse(*seed);
    return std::nullopt;
  }
  token.serviceId = *service;
  token.seed = std::move(*seed);
  std::copy(hw->begin(), hw->end(), token.hwInfo.begin());
  token.issuedAt = std::stoll(*issued);
  return token;
}

}  // namespace ravo::server
