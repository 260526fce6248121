// SPDX-License-Identifier: Apache-2.0
#include "platform/CommandLine.h"

#include <algorithm>
#include <initializer_list>

namespace ravo {
namespace {

// Messages are appended piece by piece: GCC 12 at -O3 warns of a false overlap in "..." + string.
std::string Concat(std::initializer_list<std::string_view> parts) {
  // Empty parts add nothing, so a missing name leaves no gap in the message.
  std::string text;
  for (const std::string_view part : parts)
    text.append(part);
  return text;
}

// The option a long name (without "--") means: an exact name, else the only one it begins.
std::optional<std::size_t> FindLong(std::string_view name, std::span<const OptionSpec> specs,
                                    std::string& error) {
  // Every option whose name starts with the given text, kept for the single-match case and for the
  // list in the ambiguity message.
  std::vector<std::size_t> prefixed;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // An exact name wins at once even if it also begins longer names: with "root" and "root-dir",
    // "--root" means root.
    if (specs[i].name == name)
      return i;
    // An empty name (from "--=x") matches no prefix, so it is reported as unrecognized unless some
    // option is named "".
    if (!name.empty() && specs[i].name.starts_with(name))
      prefixed.push_back(i);
  }
  if (prefixed.size() == 1)
    return prefixed.front();
  if (prefixed.empty()) {
    error = Concat({"unrecognized option '--", name, "'"});
  } else {
    error = Concat({"option '--", name, "' is ambiguous; possibilities:"});
    for (const std::size_t i : prefixed)
      error.append(Concat({" '--", specs[i].name, "'"}));
  }
  return std::nullopt;
}

}  // namespace

std::optional<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                                  std::span<const OptionSpec> specs,
                                                  std::string& error) {
  ParsedCommandLine parsed;
  // Options and operands may interleave, and each list keeps the order given.
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    // Everything after a bare "--" is an operand, even text that starts with '-'.
    if (arg == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + at + 1, args.end());
      break;
    }
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      // With no '=', equals is npos and npos - 2 still exceeds the rest, so the name runs to the
      // end.
      const std::string_view name = std::string_view(arg).substr(2, equals - 2);
      const auto index = FindLong(name, specs, error);
      if (!index)
        return std::nullopt;
      const OptionSpec& wanted = specs[*index];
      const std::string shown = Concat({"'--", wanted.name, "'"});
      ParsedOption option{*index, {}};
      if (equals != std::string::npos) {
        if (!wanted.TakesValue()) {
          error = Concat({"option ", shown, " doesn't allow an argument"});
          return std::nullopt;
        }
        // The value is all that follows the first '=', which may be empty or hold further '='.
        option.value = arg.substr(equals + 1);
      } else if (wanted.TakesValue()) {
        if (at + 1 >= args.size()) {
          error = Concat({"option ", shown, " requires an argument"});
          return std::nullopt;
        }
        // The next argument is taken as the value even when it starts with '-'.
        option.value = args[++at];
      }
      parsed.options.push_back(std::move(option));
      continue;
    }
    // A lone "-" and anything not starting with '-' are operands.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    // One or more short options: flags bundle, and the first that takes a value takes the rest
    // of the argument or, when nothing is left, the next argument.
    for (std::size_t c = 1; c < arg.size(); ++c) {
      const auto wanted = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) {
        // A shortName of 0 means the option has none, so a 0 in the argument never matches it.
        return s.shortName != 0 && s.shortName == arg[c];
      });
      if (wanted == specs.end()) {
        error = Concat({"invalid option -- '", std::string_view(&arg[c], 1), "'"});
        return std::nullopt;
      }
      ParsedOption option{static_cast<std::size_t>(wanted - specs.begin()), {}};
      if (wanted->TakesValue()) {
        // "-ofile" gives o the value "file", while "-vo file" sets v and gives o the next
        // argument.
        if (c + 1 < arg.size()) {
          option.value = arg.substr(c + 1);
        } else if (at + 1 < args.size()) {
          option.value = args[++at];
        } else {
          error = Concat({"option requires an argument -- '", std::string_view(&arg[c], 1), "'"});
          return std::nullopt;
        }
        parsed.options.push_back(std::move(option));
        // The rest of this argument was consumed as the value, so no more letters are read from
        // it.
        break;
      }
      parsed.options.push_back(std::move(option));
    }
  }
  return parsed;
}

std::string DescribeOptions(std::span<const OptionSpec> specs) {
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const OptionSpec& wanted : specs) {
    const char flag[] = {'-', wanted.shortName, ',', ' ', '\0'};
    // An option without a short name gets four spaces, the width of "-x, ", so all long names line
    // up.
    std::string head = Concat({wanted.shortName != 0 ? flag : "    ", "--", wanted.name});
    if (wanted.TakesValue())
      head.append(" ").append(wanted.valueName);
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  // A description of more than one line continues under its first line.
  const std::string indent(width + 4, ' ');
  std::string text;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // Each head is padded to the widest plus two: with width 20, a 14-character head gets 8
    // spaces.
    text.append("  ").append(heads[i]).append(width - heads[i].size() + 2, ' ');
    for (const char c : specs[i].description)
      c == '\n' ? text.append("\n").append(indent) : text.append(1, c);
    text += "\n";
  }
  return text;
}

std::string QuotedArgument(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string out = "'";
  // At most 40 characters are shown, and control characters become '?' so they cannot disturb the
  // terminal.
  for (const char c : text.substr(0, kShown))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (text.size() > kShown)
    out += "...";
  return out + "'";
}

std::optional<int> ParseWholeNumber(std::string_view text, int max) {
  // Nine digits at most keep the value below 10^9, so the int cannot overflow; signs, spaces and
  // empty text are refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int value = 0;
  for (const char c : text)
    value = value * 10 + (c - '0');
  return value <= max ? std::optional<int>(value) : std::nullopt;
}

}  // namespace ravo
