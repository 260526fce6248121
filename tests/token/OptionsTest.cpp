// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <tuple>

#include "token/Options.h"

namespace ravo {
namespace {

// Each value may come as the next argument or after '='. Both forms must give identical options.
TEST(Options, ReadsEveryOptionInBothLongForms) {
  const std::vector<std::vector<std::string>> forms = {
      {"--text", "--root", "/tmp/r", "--server", "http://10.0.0.1:9/RAVO/KeyExchangeServletV2",
       "--ca-file", "/tmp/ca.pem", "--screen", "480x800", "--screenshots", "/tmp/s", "--lock-after",
       "3", "--lang", "en", "--allow-core-dumps"},
      {"--text", "--root=/tmp/r", "--server=http://10.0.0.1:9/RAVO/KeyExchangeServletV2",
       "--ca-file=/tmp/ca.pem", "--screen=480x800", "--screenshots=/tmp/s", "--lock-after=3",
       "--lang=en", "--allow-core-dumps"},
  };
  for (const auto& args : forms) {
    std::string error;
    const auto o = ParseOptions(args, error);
    // ASSERT stops this form at the first refusal and prints the parser's reason.
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->text);
    EXPECT_EQ(o->root, "/tmp/r");
    EXPECT_EQ(o->server, "http://10.0.0.1:9/RAVO/KeyExchangeServletV2");
    EXPECT_EQ(o->caFile, "/tmp/ca.pem");
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(o->screen, (Size{480, 800}));
    EXPECT_EQ(o->screenshots, "/tmp/s");
    EXPECT_EQ(o->lockAfter, 3);
    EXPECT_EQ(o->language, Language::kEnglish);
    EXPECT_TRUE(o->allowCoreDumps);
    EXPECT_FALSE(o->help);
    EXPECT_FALSE(o->version);
  }
}

// Only all-lowercase and all-uppercase schemes are listed here. Without --ca-file, caFile stays
// empty.
TEST(Options, TakesHttpsAndHttpServers) {
  for (const char* url : {"https://issuer.example.kr/RAVO/KeyExchangeServletV2",
                          "HTTPS://127.0.0.1:8443/RAVO/KeyExchangeServletV2",
                          "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2"}) {
    std::string error;
    const auto o = ParseOptions({"--server", url}, error);
    ASSERT_TRUE(o) << url << ": " << error;
    EXPECT_EQ(o->server, url);
    EXPECT_TRUE(o->caFile.empty());
  }
}

TEST(Options, DefaultsToTheSmallPortraitHandset) {
  std::string error;
  // No arguments at all gives every default.
  const auto o = ParseOptions({}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->screen, (Size{240, 320}));
  EXPECT_FALSE(o->text);
  EXPECT_TRUE(o->root.empty());
  EXPECT_EQ(o->lockAfter, 300);
  // An empty optional means the language is decided later from the locale.
  EXPECT_FALSE(o->language) << "the locale's language unless told";
  EXPECT_FALSE(o->allowCoreDumps) << "no core file holds the PIN unless asked for";
  const auto korean = ParseOptions({"--lang", "ko"}, error);
  ASSERT_TRUE(korean) << error;
  EXPECT_EQ(korean->language, Language::kKorean);
  // 0 is in range and means the screens never lock.
  const auto never = ParseOptions({"--lock-after", "0"}, error);
  ASSERT_TRUE(never) << error;
  EXPECT_EQ(never->lockAfter, 0);
}

TEST(Options, HelpAndVersionHaveShortForms) {
  // Each tuple holds the arguments, the expected help flag and the expected version flag. "-hV"
  // bundles both short flags into one argument, so both become true.
  for (const auto& [args, help, version] :
       {std::tuple<std::vector<std::string>, bool, bool>{{"-h"}, true, false},
        {{"--help"}, true, false},
        {{"-V"}, false, true},
        {{"--version"}, false, true},
        {{"-hV"}, true, true}}) {
    std::string error;
    const auto o = ParseOptions(args, error);
    // args[0] names the failing case in the output.
    ASSERT_TRUE(o) << args[0] << ": " << error;
    EXPECT_EQ(o->help, help) << args[0];
    EXPECT_EQ(o->version, version) << args[0];
  }
}

// Each refusal is one line that names the argument at fault.
TEST(Options, RefusesWhatItCannotUseNamingIt) {
  // Each row pairs the arguments with the start of the expected error. "10x10" is below the 160
  // minimum, "99999x320" is above 4096, "99999999999" is beyond any int, and "--root=" gives an
  // empty value through the '=' form.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--root"}, "option '--root' requires an argument"},
      {{"--root="}, "invalid argument '' for '--root'"},
      {{"--screenshots", ""}, "invalid argument '' for '--screenshots'"},
      {{"--screen", "240"}, "invalid argument '240' for '--screen'"},
      {{"--screen=x320"}, "invalid argument 'x320' for '--screen'"},
      {{"--screen", "240x"}, "invalid argument '240x' for '--screen'"},
      {{"--screen", "24ax320"}, "invalid argument '24ax320' for '--screen'"},
      {{"--screen", "10x10"}, "invalid argument '10x10' for '--screen'"},
      {{"--screen", "99999x320"}, "invalid argument '99999x320' for '--screen'"},
      {{"--server", "ftp://h/x"}, "invalid argument 'ftp://h/x' for '--server'"},
      {{"--server", "httpsx://h/x"}, "invalid argument 'httpsx://h/x' for '--server'"},
      {{"--ca-file"}, "option '--ca-file' requires an argument"},
      {{"--ca-file", ""}, "invalid argument '' for '--ca-file'"},
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--text=1"}, "option '--text' doesn't allow an argument"},
      {{"--allow-core-dumps=yes"}, "option '--allow-core-dumps' doesn't allow an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"--lock-after"}, "option '--lock-after' requires an argument"},
      {{"--lock-after", "-1"}, "invalid argument '-1' for '--lock-after'"},
      {{"--lock-after", "5m"}, "invalid argument '5m' for '--lock-after'"},
      {{"--lock-after=86401"}, "invalid argument '86401' for '--lock-after'"},
      {{"--lock-after", "99999999999"}, "invalid argument '99999999999' for '--lock-after'"},
      {{"text"}, "extra operand 'text'"},
      {{"--lang", "kr"}, "invalid argument 'kr' for '--lang': ko or en"},
      {{"--lang=EN"}, "invalid argument 'EN' for '--lang'"},
      {{"--lang"}, "option '--lang' requires an argument"},
  };
  for (const auto& [args, message] : bad) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, error)) << args[0];
    // rfind(message, 0) can only match at position 0, so this is a prefix test. For example,
    // "invalid argument 'kr' for '--lang': ko or en" passes, and so would a longer reason that
    // starts the same way.
    EXPECT_EQ(error.rfind(message, 0), 0u) << args[0] << ": " << error;
    // The whole refusal must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(Options, UsageListsEveryOptionOnce) {
  const std::string usage = UsageText();
  for (const char* option :
       {"--text", "--root DIR", "--server URL", "--ca-file FILE", "--screen WxH",
        "--screenshots DIR", "--lang ko|en", "--allow-core-dumps", "-h, --help", "-V, --version"}) {
    // Each option's text must appear at least once.
    const auto at = usage.find(option);
    EXPECT_NE(at, std::string::npos) << option;
    // A second match of the option plus a space, searched past the first hit, would mean the usage
    // lists it twice.
    EXPECT_EQ(usage.find(std::string(option) + " ", at + 1), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace ravo
