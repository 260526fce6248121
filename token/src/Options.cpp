// SPDX-License-Identifier: Apache-2.0
#include "token/Options.h"

#include <cstdlib>

#include "platform/CommandLine.h"

namespace ravo {
namespace {

// The size is accepted as digits, one 'x', then digits. "x320" fails at x == 0, and "240x" fails
// because nothing follows the 'x'.
bool ParseSize(const std::string& text, Size& out) {
  const auto x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size())
    return false;
  // Every character except the 'x' must be a digit, so signs, spaces and "24ax320" are refused.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9'))
      return false;
  }
  // At most five digits on each side keeps atoi within int. "99999x320" passes here and then fails
  // on the 4096 limit.
  if (x > 5 || text.size() - x - 1 > 5)
    return false;
  // For "240x320", x is 3, so w is 240 and h is 320; both lie within 160 to 4096.
  const int w = std::atoi(text.substr(0, x).c_str());
  const int h = std::atoi(text.substr(x + 1).c_str());
  // Small enough to fit a soft-key bar and a title, large enough for nothing silly.
  if (w < 160 || h < 160 || w > 4096 || h > 4096)
    return false;
  out = Size{w, h};
  return true;
}

// 86400 is the number of seconds in a day.
constexpr int kMaxLockAfter = 86400;

// out is left untouched when the text is refused.
bool ParseSeconds(const std::string& text, int& out) {
  const std::optional<int> seconds = ParseWholeNumber(text, kMaxLockAfter);
  if (seconds)
    out = *seconds;
  return seconds.has_value();
}

// Stores one option's value; false, with what the option expects in `expected`, for a value it
// cannot use.
using ApplyOption = bool (*)(ProgramOptions& options, const std::string& value,
                             std::string& expected);

// kOptions, Specs and ParsedOption::index share one order: an index from ParseCommandLine selects
// the entry whose syntax produced it.
struct TokenOption {
  OptionSpec syntax;
  ApplyOption apply;
};

// This sets expected only on refusal and returns whether the value is usable.
bool NotEmpty(const std::string& value, std::string& expected) {
  if (value.empty())
    expected = "a non-empty value";
  return !value.empty();
}

// Adding an option is one entry here and its field in ProgramOptions.
constexpr TokenOption kOptions[] = {
    {{"text", 0, "", "run in the terminal (the default without a display)"},
     [](ProgramOptions& o, const std::string&, std::string&) { return o.text = true; }},
    {{"root", 0, "DIR",
      "where the store and the logos live\n"
      "(default $XDG_DATA_HOME/ravo, else ~/.local/share/ravo)"},
     [](ProgramOptions& o, const std::string& v, std::string& expected) {
       // The value is stored before it is checked. A refusal fails the whole parse, so the stored
       // value is discarded.
       o.root = v;
       return NotEmpty(v, expected);
     }},
    {{"server", 0, "URL",
      "the issuing server, https://HOST[:PORT]/PATH (certificate\n"
      "checked) or http://HOST[:PORT]/PATH (trusted networks only)"},
     [](ProgramOptions& o, const std::string& v, std::string& expected) {
       o.server = v;
       for (const char* scheme : {"http://", "HTTP://", "https://", "HTTPS://"}) {
         if (v.starts_with(scheme))
           return true;
       }
       expected = "an https:// or http:// URL";
       return false;
     }},
    {{"ca-file", 0, "FILE", "trust only the CA certificates in FILE (PEM) for https"},
     [](ProgramOptions& o, const std::string& v, std::string& expected) {
       o.caFile = v;
       return NotEmpty(v, expected);
     }},
    {{"screen", 0, "WxH", "the emulated handset screen (default 240x320)"},
     [](ProgramOptions& o, const std::string& v, std::string& expected) {
       // ParseSize writes o.screen only on success, so a refused size leaves the default.
       if (ParseSize(v, o.screen))
         return true;
       expected = "WIDTHxHEIGHT between 160x160 and 4096x4096";
       return false;
     }},
    {{"lock-after", 0, "SECONDS",
      "after the PIN, lock when no key is pressed for SECONDS: the PIN and\n"
      "the keys are forgotten and the PIN is asked again (default 300; 0 never)"},
     [](ProgramOptions& o, const std::string& v, std::string& expected) {
       if (ParseSeconds(v, o.lockAfter))
         return true;
       expected = "whole seconds from 0 to 86400";
       return false;
     }},
    {{"lang", 0, "ko|en",
      "the language of the screens (default: the locale's, from LC_ALL,\n"
      "LC_MESSAGES or LANG: English for en*, else Korean)"},
     [](ProgramOptions& o, const std::string& v, std::string& expected) {
       // An unknown language clears any earlier --lang value before the parse fails.
       o.language = ParseLanguage(v);
       if (!o.language)
         expected = "ko or en";
       return o.language.has_value();
     }},
    {{"screenshots", 0, "DIR", "save every screen with sample data as DIR/<screen>.png and exit"},
     [](ProgramOptions& o, const std::string& v, std::string& expected) {
       o.screenshots = v;
       return NotEmpty(v, expected);
     }},
    {{"allow-core-dumps", 0, "",
      "let a crash leave a core file (debugging only: it holds secrets)"},
     [](ProgramOptions& o, const std::string&, std::string&) { return o.allowCoreDumps = true; }},
    {{"help", 'h', "", "show this help and exit"},
     [](ProgramOptions& o, const std::string&, std::string&) { return o.help = true; }},
    {{"version", 'V', "", "show the version and exit"},
     [](ProgramOptions& o, const std::string&, std::string&) { return o.version = true; }},
};

// This copies each entry's syntax in table order, giving both the parser and the usage text the
// same list.
std::vector<OptionSpec> Specs() {
  std::vector<OptionSpec> specs;
  for (const TokenOption& option : kOptions)
    specs.push_back(option.syntax);
  return specs;
}

}  // namespace

// The option lines come from the same table as parsing, so the usage text and the accepted options
// cannot drift apart.
std::string UsageText() {
  std::string text =
      "usage: ravo [OPTION]...\n"
      "A one-time-password token: a handset-sized window, or the terminal without a display.\n"
      "\n";
  text += DescribeOptions(Specs());
  text +=
      "\n"
      "Exit status: 0 after the user's own quit, 1 after a failure, 2 for a bad command line.\n";
  return text;
}

std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args,
                                           std::string& error) {
  const std::vector<OptionSpec> specs = Specs();
  // Syntax errors such as a missing or forbidden argument or an unknown option are reported here,
  // in ParseCommandLine's own words.
  const auto parsed = ParseCommandLine(args, specs, error);
  if (!parsed)
    return std::nullopt;
  // Only the first extra operand is named.
  if (!parsed->operands.empty()) {
    error = "extra operand '" + parsed->operands.front() + "'";
    return std::nullopt;
  }
  ProgramOptions options;
  // Values are applied in command-line order, so a repeated option keeps its last value.
  for (const ParsedOption& option : parsed->options) {
    std::string expected;
    if (!kOptions[option.index].apply(options, option.value, expected)) {
      // This builds "invalid argument '<value>' for '--<name>': <expected>", for example "invalid
      // argument '5m' for '--lock-after': whole seconds from 0 to 86400".
      error = "invalid argument '" + option.value + "' for '--";
      error.append(kOptions[option.index].syntax.name).append("': ").append(expected);
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace ravo
