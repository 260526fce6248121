// SPDX-License-Identifier: Apache-2.0
#include "server/ForwardedFor.h"

#include <gtest/gtest.h>

namespace ravo::http {
namespace {

struct ForwardedCase {
  const char* what;
  std::vector<std::string_view> values;
  const char* client;
};

TEST(ForwardedFor, WalksFromTheRightPastTrustedProxies) {
  // The peer is 10.0.0.1; the 10/8 proxies and 192.0.2.50 are trusted.
  const std::vector<Cidr> trusted = {*Cidr::Parse("10.0.0.0/8"), *Cidr::Parse("192.0.2.50")};
  const auto peer = *ClientAddress::Parse("10.0.0.1");
  // Each case gives a label for the trace, the header field values in arrival order, and the
  // expected client text.
  const ForwardedCase cases[] = {
      {"no header", {}, "10.0.0.1"},
      {"one client", {"203.0.113.9"}, "203.0.113.9"},
      {"client then proxies", {"203.0.113.9, 192.0.2.50, 10.1.1.1"}, "203.0.113.9"},
      {"a forged left part is not believed",
       {"198.51.100.66, 203.0.113.9, 10.1.1.1"},
       "203.0.113.9"},
      {"several fields in order", {"198.51.100.66, 203.0.113.9", "10.2.2.2"}, "203.0.113.9"},
      {"all trusted: the left-most", {"10.3.3.3, 192.0.2.50, 10.1.1.1"}, "10.3.3.3"},
      {"garbage stops the walk at the last trusted hop",
       {"203.0.113.9, junk, 10.1.1.1"},
       "10.1.1.1"},
      {"garbage right away: the peer", {"203.0.113.9, unknown"}, "10.0.0.1"},
      {"an address with a port is not an address", {"203.0.113.9:4711"}, "10.0.0.1"},
      {"blanks and empty elements", {" 203.0.113.9 ,, 10.1.1.1 "}, "203.0.113.9"},
      {"IPv6 client", {"2001:db8::7, 10.1.1.1"}, "2001:db8::7"},
      {"mapped IPv4 client", {"::ffff:203.0.113.9"}, "203.0.113.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ResolveForwardedFor(c.values, trusted, peer).Text(), c.client);
  }
}

// A listed address with no prefix matches only itself. An address inside a listed network matches,
// and an empty list trusts no one.
TEST(ForwardedFor, TrustMatchesOnlyListedNetworks) {
  const std::vector<Cidr> trusted = {*Cidr::Parse("127.0.0.2"), *Cidr::Parse("fd00::/8")};
  EXPECT_TRUE(IsTrusted(trusted, *ClientAddress::Parse("127.0.0.2")));
  EXPECT_FALSE(IsTrusted(trusted, *ClientAddress::Parse("127.0.0.3")));
  EXPECT_TRUE(IsTrusted(trusted, *ClientAddress::Parse("fd12::1")));
  EXPECT_FALSE(IsTrusted({}, *ClientAddress::Parse("127.0.0.2")));
}

}  // namespace
}  // namespace ravo::http
