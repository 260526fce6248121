#include <gtest/gtest.h>

#include "token/Options.h"

namespace ravo {
namespace {

TEST(Options, ReadsEveryOption) {
  std::string error;
  const auto o = ParseOptions(
      {"--text", "--root", "/tmp/r", "--server", "http://10.0.0.1:9/RAVO/KeyExchangeServletV2",
       "--ca-file", "/tmp/ca.pem", "--screen", "480x800", "--screenshots", "/tmp/s",
       "--lock-after", "3"},
      error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->text);
  EXPECT_EQ(o->root, "/tmp/r");
  EXPECT_EQ(o->server, "http://10.0.0.1:9/RAVO/KeyExchangeServletV2");
  EXPECT_EQ(o->caFile, "/tmp/ca.pem");
  EXPECT_EQ(o->screen, (Size{480, 800}));
  EXPECT_EQ(o->screenshots, "/tmp/s");
  EXPECT_EQ(o->lockAfter, 3);
  const auto never = ParseOptions({"--lock-after", "0"}, error);
  ASSERT_TRUE(never) << error;
  EXPECT_EQ(never->lockAfter, 0);
}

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
  const auto o = ParseOptions({}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->screen, (Size{240, 320}));
  EXPECT_FALSE(o->text);
  EXPECT_TRUE(o->root.empty());
  EXPECT_EQ(o->lockAfter, 300);
}

TEST(Options, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string>> bad = {
      {"--root"},
      {"--screen", "240"},
      {"--screen", "x320"},
      {"--screen", "240x"},
      {"--screen", "24ax320"},
      {"--screen", "10x10"},
      {"--screen", "99999x320"},
      {"--server", "ftp://h/x"},
      {"--server", "httpsx://h/x"},
      {"--ca-file"},
      {"--ca-file", ""},
      {"--bogus"},
      {"--lock-after"},
      {"--lock-after", "-1"},
      {"--lock-after", "5m"},
      {"--lock-after", "86401"},
      {"--lock-after", "99999999999"},
      {"text"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace ravo
