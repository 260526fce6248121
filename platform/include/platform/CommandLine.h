// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

// One option a program accepts, as GNU getopt_long reads them: `--name VALUE`, `--name=VALUE`,
// an unambiguous prefix of the name, and `-x VALUE`, `-xVALUE` or bundled flags `-xy` for the
// short name.
struct OptionSpec {
  std::string_view name;         // without the leading "--"
  char shortName = 0;            // 0: long form only
  std::string_view valueName;    // empty: a flag that takes no value
  std::string_view description;  // one line for the usage text

  bool TakesValue() const { return !valueName.empty(); }
};

struct ParsedOption {
  std::size_t index = 0;  // into the specs given to ParseCommandLine
  std::string value;      // empty for a flag
};

struct ParsedCommandLine {
  std::vector<ParsedOption> options;  // in the order given
  std::vector<std::string> operands;  // arguments that are not options, and all after "--"
};

// Nothing, with one line naming the offending argument in `error` (no program name, no newline),
// when an option is unknown, ambiguous, lacks its value or has one it does not take.
std::optional<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                                  std::span<const OptionSpec> specs,
                                                  std::string& error);

// A whole number from 0 to `max` written in decimal digits only (no sign, no blanks, at most nine
// digits); nothing for anything else.
std::optional<int> ParseWholeNumber(std::string_view text, int max);

// An argument as a one-line message may show it: in single quotes, control characters as '?',
// cut after 40 characters ("..." then). Arguments come from terminals and scripts.
std::string QuotedArgument(std::string_view text);

// The options as usage lines: "  -h, --help         description", the descriptions aligned.
std::string DescribeOptions(std::span<const OptionSpec> specs);

}  // namespace ravo
