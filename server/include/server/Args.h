// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "server/Cli.h"

namespace ravo::server {

struct OptionSpec {
  std::string_view name;  // with its dashes: "--seed"
  bool required = false;
  bool takesValue = true;  // false: a flag, stored with an empty value
};

using ParsedOptions = std::map<std::string, std::string, std::less<>>;

// "--name value" pairs in any order. Refuses, with a one-line reason in *error: a name not in
// `specs`, a name given twice, a missing value (the end of the arguments or another "--" word
// where the value should be), a stray word that is not an option, a required option left out.
std::optional<ParsedOptions> ParseOptions(const CommandArgs& args,
                                          const std::vector<OptionSpec>& specs, std::string* error);

// Exactly `size` bytes written as 2 * size hexadecimal digits, either case.
std::optional<Bytes> ParseHexBytes(std::string_view text, std::size_t size, std::string* error);

// Twelve digits YYYYMMDDhhmm naming a real calendar minute (Gregorian leap years).
bool CheckTimeText(std::string_view text, std::string* error);

// A non-negative decimal number that fits a signed 32-bit integer.
std::optional<std::int32_t> ParseCounter(std::string_view text, std::string* error);

}  // namespace ravo::server
