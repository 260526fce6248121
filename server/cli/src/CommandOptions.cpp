// SPDX-License-Identifier: Apache-2.0
#include "server/CommandOptions.h"

namespace ravo::server {

// Every stored vector holds at least one value, since ParseCommandOptions creates an entry only to
// push into it, so front() returns the first value even for a repeatable option.
std::optional<std::string> CommandOptions::Get(std::string_view name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second.front());
}

std::vector<std::string> CommandOptions::All(std::string_view name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

std::optional<CommandOptions> ParseCommandOptions(const CommandArgs& args,
                                                  std::span<const CommandOption> options,
                                                  std::string* error) {
  std::vector<OptionSpec> specs;
  for (const CommandOption& option : options)
    specs.push_back(option.syntax);
  // Syntax errors (unknown, ambiguous, missing value) come from the shared parser, already written
  // into *error; error must not be null.
  const std::optional<ParsedCommandLine> parsed = ParseCommandLine(args, specs, *error);
  if (!parsed)
    return std::nullopt;
  // Only the first stray word is reported, quoted.
  if (!parsed->operands.empty()) {
    *error = "unexpected argument " + QuotedArgument(parsed->operands.front());
    return std::nullopt;
  }
  CommandOptions result;
  for (const ParsedOption& given : parsed->options) {
    const CommandOption& option = options[given.index];
    // given.index points into specs, which was built in the same order as options, so it finds the
    // matching CommandOption.
    std::vector<std::string>& values = result.values_[std::string(option.syntax.name)];
    // A second value is refused unless the option is repeatable; a repeatable option keeps all
    // values in the given order.
    if (!values.empty() && !option.repeatable) {
      *error = "option --" + std::string(option.syntax.name) + " given more than once";
      return std::nullopt;
    }
    values.push_back(given.value);
  }
  // Required options are checked only after all arguments parsed, so a duplicate or stray word is
  // reported first.
  for (const CommandOption& option : options) {
    if (option.required && !result.Has(option.syntax.name)) {
      *error = "missing option --" + std::string(option.syntax.name);
      return std::nullopt;
    }
  }
  return result;
}

std::string DescribeCommandOptions(std::span<const CommandOption> options) {
  std::vector<OptionSpec> specs;
  for (const CommandOption& option : options)
    specs.push_back(option.syntax);
  return DescribeOptions(specs);
}

}  // namespace ravo::server
