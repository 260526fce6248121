// SPDX-License-Identifier: Apache-2.0
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace ravo {
namespace {

// "screen" is a prefix of "screenshots": an exact name must win over the longer one.
constexpr OptionSpec kSpecs[] = {
    {"text", 0, "", "flag"},       {"root", 'r', "DIR", "value"},
    {"screen", 0, "WxH", "value"}, {"screenshots", 0, "DIR", "value"},
    {"help", 'h', "", "flag"},     {"version", 'V', "", "flag"},
};

// Options as "name=value" (or "name" for a flag) and operands as "@operand", in order.
std::vector<std::string> Flatten(const ParsedCommandLine& parsed) {
  // Flag options appear by name alone and others as name=value. All options come first, then all
  // operands, so their order relative to each other is not kept.
  std::vector<std::string> out;
  for (const ParsedOption& o : parsed.options) {
    // o.index indexes kSpecs, so this only reads results parsed against kSpecs.
    std::string item(kSpecs[o.index].name);
    if (kSpecs[o.index].TakesValue())
      item += "=" + o.value;
    out.push_back(item);
  }
  for (const std::string& operand : parsed.operands)
    out.push_back("@" + operand);
  return out;
}

// An option taking a value consumes the next argument even when it looks like an option (--root
// --text). A unique prefix resolves (--screens, --te, --vers), and an exact name beats a longer
// one (--screen). Short flags bundle, and a value-taking letter takes the rest of its bundle
// (-hr/c). Operands may come first, a lone - is an operand, and everything after -- is an operand.
TEST(CommandLine, ReadsTheFormsGnuToolsAccept) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"--root", "/a", "--screen=480x800"}, {"root=/a", "screen=480x800"}},
      {{"--root=", "--screenshots=a=b"}, {"root=", "screenshots=a=b"}},
      {{"--root", "--text"}, {"root=--text"}},
      {{"--screen", "240x320", "--screenshots", "/s"}, {"screen=240x320", "screenshots=/s"}},
      {{"--screen=1x1", "--screens", "/s", "--te", "--vers"},
       {"screen=1x1", "screenshots=/s", "text", "version"}},
      {{"-hV"}, {"help", "version"}},
      {{"-r/a", "-r", "/b", "-hr/c"}, {"root=/a", "root=/b", "help", "root=/c"}},
      {{"one", "--text", "-", "--", "--root", "-h"}, {"text", "@one", "@-", "@--root", "@-h"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = ParseCommandLine(c.args, kSpecs, error);
    // The first argument labels the failure; an empty argument list has none.
    ASSERT_TRUE(parsed) << (c.args.empty() ? "" : c.args[0]) << ": " << error;
    EXPECT_EQ(Flatten(*parsed), c.expected) << (c.args.empty() ? "" : c.args[0]);
  }
}

// Only the first error is reported. In --text --bogus=1 the valid flag passes and the message
// names --bogus without its value. An unambiguous prefix is named by its full name (--ro reports
// --root), and --= has an empty name.
TEST(CommandLine, NamesWhatIsWrongOnOneLine) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--text", "--bogus=1"}, "unrecognized option '--bogus'"},
      {{"--scr", "x"}, "option '--scr' is ambiguous; possibilities: '--screen' '--screenshots'"},
      {{"--root"}, "option '--root' requires an argument"},
      {{"--ro"}, "option '--root' requires an argument"},
      {{"--text=yes"}, "option '--text' doesn't allow an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, "invalid option -- 'x'"},
      {{"-r"}, "option requires an argument -- 'r'"},
      {{"--="}, "unrecognized option '--'"},
  };
  for (const auto& [args, message] : cases) {
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, kSpecs, error)) << args[0];
    EXPECT_EQ(error, message) << args[0];
  }
}

// Only plain decimal digits are accepted, and leading zeros are allowed. Signs, spaces, suffixes,
// hex and values over the limit give nullopt. 999999999 fails against 86400 but passes against its
// own value, so the limit decides, not the digit count.
TEST(CommandLine, WholeNumbersAreDigitsOnlyUpToTheirLimit) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"0", 0},   {"300", 300}, {"86400", 86400},  {"007", 7},         {"86401", {}},
      {"", {}},   {"-1", {}},   {"+1", {}},        {" 1", {}},         {"1 ", {}},
      {"5m", {}}, {"0x10", {}}, {"999999999", {}}, {"1000000000", {}}, {"99999999999", {}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ParseWholeNumber(text, 86400), expected) << "'" << text << "'";
  EXPECT_EQ(ParseWholeNumber("999999999", 999999999), 999999999);
  EXPECT_EQ(ParseWholeNumber("65535", 65535), 65535);
  EXPECT_EQ(ParseWholeNumber("65536", 65535), std::nullopt);
}

TEST(CommandLine, DescribesOptionsInAlignedColumns) {
  const OptionSpec specs[] = {
      {"text", 0, "", "run in the terminal"},
      {"root", 0, "DIR", "where the store lives\n(default somewhere)"},
      {"help", 'h', "", "show this help"},
  };
  // All descriptions start in one column, set by the longest "--name ARG" (here --root DIR).
  // Options without a short letter are indented to where "-h, " would be. A newline in a
  // description continues in that same column.
  EXPECT_EQ(DescribeOptions(specs),
            "      --text      run in the terminal\n"
            "      --root DIR  where the store lives\n"
            "                  (default somewhere)\n"
            "  -h, --help      show this help\n");
}

}  // namespace
}  // namespace ravo
