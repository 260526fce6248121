// SPDX-License-Identifier: Apache-2.0
#include "server/HttpDate.h"

#include <gtest/gtest.h>

namespace ravo::http {
namespace {

TEST(HttpDate, WritesImfFixdate) {
  const struct {
    std::int64_t millis;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784'111'777'000, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {1'797'140'172'999, "Sun, 13 Dec 2026 05:36:12 GMT"},
      {951'782'400'000, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {4'102'444'799'000, "Thu, 31 Dec 2099 23:59:59 GMT"},
      {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},  // a moment before the epoch is in its last second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.millis);
    EXPECT_EQ(ImfFixdate(c.millis), c.text);
  }
}

}  // namespace
}  // namespace ravo::http
