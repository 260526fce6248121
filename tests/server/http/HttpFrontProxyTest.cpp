// SPDX-License-Identifier: Apache-2.0
// Trusted proxies: X-Forwarded-For, PROXY headers, and the limits that apply behind them.
#include <gtest/gtest.h>

#include <chrono>

#include "FrontFixture.h"
#include "TlsClient.h"

namespace ravo::http::testing {
namespace {

using namespace std::chrono_literals;

// ProxiedSetup lists kProxy as trusted; kStranger is in no trusted network.
constexpr const char* kProxy = "127.0.0.2";
constexpr const char* kStranger = "127.0.0.3";

// The TLS port is enabled for the TLS tests. The 10/8 entry lets a forwarded chain pass through a
// 10.x hop.
FrontSetup ProxiedSetup() {
  FrontSetup setup;
  setup.tls = true;
  setup.trustedProxies = {kProxy, "10.0.0.0/8"};
  return setup;
}

// This builds a binary PROXY version 2 header with a fixed destination and fixed ports. The caller
// must pass exactly sixteen source bytes, because the length field is fixed.
std::string V2Header(const std::string& sixteenSourceBytes) {
  std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
  header += '\x21';  // version 2, PROXY
  header += '\x21';  // AF_INET6, STREAM
  header += std::string("\x00\x24", 2);
  header += sixteenSourceBytes;
  header += std::string(15, '\0') + '\x01';  // destination ::1
  header += std::string("\x12\x34\x01\xbb", 4);
  return header;
}

// 2001:db8:1:2::99
const std::string kV6Source("\x20\x01\x0d\xb8\x00\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00\x99", 16);

// Returns nullopt when the send fails; otherwise it returns whatever ReadResponse gives.
std::optional<WireResponse> Ask(ClientConnection& client, const std::string& request) {
  if (!client.Send(request))
    return std::nullopt;
  return client.ReadResponse();
}

// `group` is the key the front groups a client under. In these cases an IPv4 client's group is its
// own address, and an IPv6 client's group is its /64.
struct ForwardedCase {
  const char* what;
  const char* from;
  std::string extra;
  const char* peer;
  const char* group;
};

TEST(HttpFrontProxy, ForwardedForIsBelievedOnlyFromTrustedProxies) {
  const ForwardedCase cases[] = {
      {"trusted, one hop", kProxy, "X-Forwarded-For: 203.0.113.7\r\n", "203.0.113.7",
       "203.0.113.7"},
      {"trusted, chain through trusted hops", kProxy,
       "X-Forwarded-For: 198.51.100.1, 203.0.113.7\r\nX-Forwarded-For: 10.9.9.9\r\n", "203.0.113.7",
       "203.0.113.7"},
      {"trusted, IPv6 client", kProxy, "X-Forwarded-For: 2001:db8:1:2::5\r\n", "2001:db8:1:2::5",
       "2001:db8:1:2::/64"},
      {"trusted, no header", kProxy, "", kProxy, kProxy},
      {"trusted, garbage", kProxy, "X-Forwarded-For: unknown\r\n", kProxy, kProxy},
      {"untrusted peer", kStranger, "X-Forwarded-For: 203.0.113.7\r\n", kStranger, kStranger},
  };
  RunningFront server(ProxiedSetup());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = RawClient::Connect(c.from, server.plainPort());
    ASSERT_NE(client, nullptr);
    const auto response = Ask(*client, Get("/", c.extra));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(EchoField(response->body, "peer"), c.peer);
    EXPECT_EQ(EchoField(response->body, "group"), c.group);
  }
}

TEST(HttpFrontProxy, ProxyHeadersNameTheClient) {
  RunningFront server(ProxiedSetup());
  // Version 1, with the request in the same segment.
  auto v1 = RawClient::Connect(kProxy, server.plainPort());
  ASSERT_NE(v1, nullptr);
  // The version 1 line and the request go out in one send. The front must strip the PROXY line and
  // parse the rest from the same buffer.
  const auto viaV1 = Ask(*v1, "PROXY TCP4 203.0.113.7 127.0.0.1 40000 80\r\n" + Get("/v1"));
  ASSERT_TRUE(viaV1.has_value());
  EXPECT_EQ(EchoField(viaV1->body, "peer"), "203.0.113.7");
  // Later requests on the connection are the same client, whatever X-Forwarded-For says.
  const auto again = Ask(*v1, Get("/again", "X-Forwarded-For: 198.51.100.1\r\n"));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(EchoField(again->body, "peer"), "203.0.113.7");

  // Version 2, IPv6, in a segment of its own before the request.
  auto v2 = RawClient::Connect(kProxy, server.plainPort());
  ASSERT_NE(v2, nullptr);
  ASSERT_TRUE(v2->Send(V2Header(kV6Source)));
  // The pause makes it likely that the binary header arrives in a read of its own, so the front
  // must wait for the request that follows.
  std::this_thread::sleep_for(50ms);
  const auto viaV2 = Ask(*v2, Get("/v2"));
  ASSERT_TRUE(viaV2.has_value());
  EXPECT_EQ(EchoField(viaV2->body, "peer"), "2001:db8:1:2::99");
  EXPECT_EQ(EchoField(viaV2->body, "group"), "2001:db8:1:2::/64");

  // LOCAL: the proxy speaks for itself, and X-Forwarded-For applies again.
  auto local = RawClient::Connect(kProxy, server.plainPort());
  ASSERT_NE(local, nullptr);
  const std::string localHeader = std::string("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00", 16);
  const auto viaLocal = Ask(*local, localHeader + Get("/local", "X-Forwarded-For: 192.0.2.4\r\n"));
  ASSERT_TRUE(viaLocal.has_value());
  // A LOCAL header gives no client address, so the X-Forwarded-For value from the trusted proxy
  // decides the peer.
  EXPECT_EQ(EchoField(viaLocal->body, "peer"), "192.0.2.4");
}

TEST(HttpFrontProxy, TlsAfterAProxyHeader) {
  RunningFront server(ProxiedSetup());
  // Both header versions are sent in the clear before the TLS handshake on the same transport. The
  // TLS client then takes over that transport.
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "v2" : "v1");
    auto transport = RawClient::Connect(kProxy, server.tlsPort());
    ASSERT_NE(transport, nullptr);
    ASSERT_TRUE(transport->Send(v2 ? V2Header(kV6Source)
                                   : "PROXY TCP4 203.0.113.8 127.0.0.1 40000 443\r\n"));
    auto client = TlsClient::Handshake(std::move(transport), server.caPem());
    ASSERT_NE(client, nullptr);
    const auto response = Ask(*client, Get("/tls"));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(EchoField(response->body, "peer"), v2 ? "2001:db8:1:2::99" : "203.0.113.8");
    EXPECT_EQ(EchoField(response->body, "tls"), "1");
  }
}

// From an untrusted peer, a PROXY line on the plain port gets a 400 with Connection: close. The
// binary header on the TLS port gets a bare close. A malformed header from the trusted proxy also
// gets a 400, and none of the three reaches the handler.
TEST(HttpFrontProxy, ProxyHeaderFromAStrangerIsRefused) {
  RunningFront server(ProxiedSetup());
  auto plain = RawClient::Connect(kStranger, server.plainPort());
  ASSERT_NE(plain, nullptr);
  const auto refused = Ask(*plain, "PROXY TCP4 203.0.113.7 127.0.0.1 40000 80\r\n" + Get("/"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->Header("connection"), "close");
  bool closed = false;
  plain->ReadUntilClose(3s, &closed);
  EXPECT_TRUE(closed);

  auto tls = RawClient::Connect(kStranger, server.tlsPort());
  ASSERT_NE(tls, nullptr);
  ASSERT_TRUE(tls->Send(V2Header(kV6Source)));
  closed = false;
  EXPECT_EQ(tls->ReadUntilClose(3s, &closed), "");
  EXPECT_TRUE(closed);

  // A malformed header from the trusted proxy is no better.
  auto broken = RawClient::Connect(kProxy, server.plainPort());
  ASSERT_NE(broken, nullptr);
  const auto bad = Ask(*broken, "PROXY TCP4 not-an-address 127.0.0.1 1 2\r\n" + Get("/"));
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(server.handlerCalls(), 0);
}

TEST(HttpFrontProxy, ProxyCarriesManyUsersButEachIsHeldToItsLimit) {
  FrontSetup setup = ProxiedSetup();
  setup.limits.connectionsPerClient = 4;
  RunningFront server(setup);
  // Ten connections from the proxy's own address: over the per-client four, all served.
  std::vector<std::unique_ptr<RawClient>> viaProxy;
  for (int i = 0; i < 10; ++i) {
    auto client = RawClient::Connect(kProxy, server.plainPort());
    ASSERT_NE(client, nullptr);
    const auto response = Ask(*client, "PROXY TCP4 198.51.100." + std::to_string(i + 1) +
                                           " 127.0.0.1 1 80\r\n" + Get("/"));
    ASSERT_TRUE(response.has_value()) << i;
    EXPECT_EQ(response->status, 200);
    viaProxy.push_back(std::move(client));
  }
  // But one user behind it gets four, like anyone.
  for (int i = 0; i < 4; ++i) {
    auto client = RawClient::Connect(kProxy, server.plainPort());
    const auto response = Ask(*client, "PROXY TCP4 203.0.113.50 127.0.0.1 1 80\r\n" + Get("/"));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    viaProxy.push_back(std::move(client));
  }
  auto fifth = RawClient::Connect(kProxy, server.plainPort());
  const auto refused = Ask(*fifth, "PROXY TCP4 203.0.113.50 127.0.0.1 1 80\r\n" + Get("/"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->Header("retry-after"), "1");
  EXPECT_EQ(server.front().RefusedConnections(), 1u);
}

}  // namespace
}  // namespace ravo::http::testing
