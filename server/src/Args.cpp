// SPDX-License-Identifier: Apache-2.0
#include "server/Args.h"

#include <algorithm>
#include <limits>

#include "platform/Hex.h"

namespace ravo::server {
namespace {

// True for an empty string as well, so each caller checks emptiness or length on its own before
// relying on this.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits already checked by AllDigits, and at most four of them, so the value stays far
// inside int.
int Number(std::string_view digits) {
  int v = 0;
  for (const char c : digits)
    v = v * 10 + (c - '0');
  return v;
}

// Expects month in 1..12; CheckTimeText tests the month range before calling this, and its
// short-circuit order keeps a bad month from reaching the table. Leap rule: 2024 gives 29 for
// February, 1900 gives 28 (divisible by 100 but not by 400), and 2000 gives 29.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Arguments come from a terminal or a script; show them safely in a one-line message.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  // Only the first 40 bytes are shown, and control bytes and DEL become '?', so a tab or newline
  // in an argument cannot break the one-line message.
  for (const char c : text.substr(0, 40)) {
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  }
  if (text.size() > 40)
    out += "...";
  return out + "'";
}

}  // namespace

std::optional<ParsedOptions> ParseOptions(const CommandArgs& args,
                                          const std::vector<OptionSpec>& specs,
                                          std::string* error) {
  ParsedOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // "--name=value" is the same as "--name value".
    const std::size_t equals = args[i].starts_with("--") ? args[i].find('=') : std::string::npos;
    const std::string name = args[i].substr(0, equals);
    const auto known = std::find_if(specs.begin(), specs.end(),
                                    [&](const OptionSpec& s) { return s.name == name; });
    // A bare word never matches a spec and is reported as an unexpected argument rather than as an
    // unknown option.
    if (known == specs.end()) {
      *error = name.starts_with("-") ? "unknown option " + Quoted(name)
                                     : "unexpected argument " + Quoted(name);
      return std::nullopt;
    }
    if (options.contains(name)) {
      *error = "option " + name + " given more than once";
      return std::nullopt;
    }
    if (!known->takesValue) {
      if (equals != std::string::npos) {
        *error = "option " + name + " takes no value";
        return std::nullopt;
      }
      options.emplace(name, "");
      continue;
    }
    // "--name=" yields an empty value, and it is accepted.
    if (equals != std::string::npos) {
      options.emplace(name, args[i].substr(equals + 1));
      continue;
    }
    // A following argument that starts with "--" is treated as the next option, not as this one's
    // value. One that starts with a single '-' is taken as the value.
    if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
      *error = "option " + name + " needs a value";
      return std::nullopt;
    }
    // Advancing i here consumes the value, so the loop does not look it up as a name.
    options.emplace(name, args[++i]);
  }
  // Required options are checked only after every argument has parsed, so any earlier error is the
  // one reported.
  for (const OptionSpec& known : specs) {
    if (known.required && !options.contains(known.name)) {
      *error = "missing option " + std::string(known.name);
      return std::nullopt;
    }
  }
  return options;
}

std::optional<Bytes> ParseHexBytes(std::string_view text, std::size_t size, std::string* error) {
  if (text.size() != 2 * size) {
    *error = "must be " + std::to_string(2 * size) + " hexadecimal digits, got " +
             std::to_string(text.size()) + " characters";
    return std::nullopt;
  }
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    const int hi = HexDigitValue(text[2 * i]);
    const int lo = HexDigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      *error = "is not hexadecimal (position " + std::to_string(2 * i + (hi < 0 ? 1 : 2)) + ")";
      return std::nullopt;
    }
    // The high nibble comes first, so "a5" gives 0xA5.
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return bytes;
}

bool CheckTimeText(std::string_view text, std::string* error) {
  if (text.size() != 12 || !AllDigits(text)) {
    *error = "must be 12 digits YYYYMMDDhhmm, got " + Quoted(text);
    return false;
  }
  const int year = Number(text.substr(0, 4));
  const int month = Number(text.substr(4, 2));
  const int day = Number(text.substr(6, 2));
  const int hour = Number(text.substr(8, 2));
  const int minute = Number(text.substr(10, 2));
  // Hour and minute cannot be negative because only digits get this far. A check such as
  // 202402301200 fails here on day 30.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59) {
    *error = "is not a calendar minute: " + Quoted(text);
    return false;
  }
  return true;
}

std::optional<std::int32_t> ParseCounter(std::string_view text, std::string* error) {
  if (text.empty() || !AllDigits(text)) {
    *error = "must be a non-negative whole number, got " + Quoted(text);
    return std::nullopt;
  }
  // Digits are summed in 64 bits and checked after each one, so "2147483648" is refused at its
  // last digit before anything can overflow. Leading zeros are accepted: "007" gives 7.
  std::int64_t value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) {
      *error = "must be at most 2147483647, got " + Quoted(text);
      return std::nullopt;
    }
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace ravo::server
