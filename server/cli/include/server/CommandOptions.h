// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CommandLine.h"
#include "server/Cli.h"

namespace ravo::server {

// One option of a subcommand: its syntax for the shared parser, and how often it may stand.
struct CommandOption {
  OptionSpec syntax;
  bool required = false;
  bool repeatable = false;  // every value is kept, in order
};

// A subcommand's options after parsing: by name without the dashes.
class CommandOptions {
 public:
  bool Has(std::string_view name) const { return values_.contains(name); }
  std::optional<std::string> Get(std::string_view name) const;
  std::string GetOr(std::string_view name, std::string fallback) const {
    return Get(name).value_or(std::move(fallback));
  }
  // Every value of a repeatable option; empty when it was not given.
  std::vector<std::string> All(std::string_view name) const;

 private:
  friend std::optional<CommandOptions> ParseCommandOptions(const CommandArgs&,
                                                           std::span<const CommandOption>,
                                                           std::string*);
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// Options as the token's command line reads them (--name VALUE, --name=VALUE, an unambiguous
// prefix). Refuses, with one line in *error: an unknown or ambiguous option, a missing value, a
// stray word, an option given twice that is not repeatable, a required option left out.
std::optional<CommandOptions> ParseCommandOptions(const CommandArgs& args,
                                                  std::span<const CommandOption> options,
                                                  std::string* error);

// The usage lines of the options, descriptions aligned.
std::string DescribeCommandOptions(std::span<const CommandOption> options);

}  // namespace ravo::server
