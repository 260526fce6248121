// SPDX-License-Identifier: Apache-2.0
// The https port: requests inside TLS, and handshakes that never finish.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FrontFixture.h"
#include "TlsClient.h"

namespace ravo::http::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(HttpFrontTls, ServesRequestsInsideTls) {
  FrontSetup setup;
  setup.tls = true;
  RunningFront server(setup);
  auto client =
      TlsClient::Handshake(RawClient::Connect("127.0.0.9", server.tlsPort()), server.caPem());
  ASSERT_NE(client, nullptr);
  for (const char* path : {"/one", "/two"}) {
    ASSERT_TRUE(client->Send(Get(path)));
    const auto response = client->ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(EchoField(response->body, "path"), path);
    EXPECT_EQ(EchoField(response->body, "tls"), "1");
    EXPECT_EQ(EchoField(response->body, "peer"), "127.0.0.9");
  }
}

TEST(HttpFrontTls, StalledRequestInsideTlsGets408InsideTls) {
  FrontSetup setup;
  setup.tls = true;
  setup.limits.requestTimeout = 1000ms;
  RunningFront server(setup);
  auto client =
      TlsClient::Handshake(RawClient::Connect("127.0.0.9", server.tlsPort()), server.caPem());
  ASSERT_NE(client, nullptr);
  // The head ends with a single CRLF and no blank line, so the request never completes and only
  // the one-second request timeout can answer it.
  ASSERT_TRUE(client->Send("GET /stalled HTTP/1.1\r\nHost: a\r\n"));
  // Three seconds leaves room for the one-second deadline plus the server's periodic check before
  // the read gives up.
  const auto response = client->ReadResponse(3s);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 408);
  // After a 408 the server must also announce that it will close the connection.
  EXPECT_EQ(response->Header("connection"), "close");
}

// Thirty-two connections, 16 from each of two source addresses, send a ClientHello one byte at a
// time while a fresh client must still be served and every trickler must be dropped by the
// deadline.
TEST(HttpFrontTls, TrickledHandshakesNeitherBlockOthersNorOutliveTheDeadline) {
  FrontSetup setup;
  setup.tls = true;
  setup.limits.requestTimeout = 1000ms;
  RunningFront server(setup);
  const std::string hello = ClientHelloBytes();
  // With more than 40 bytes, ten rounds of one byte can never finish the hello, so only the
  // server's deadline can end a trickler's connection.
  ASSERT_GT(hello.size(), 40u);

  struct Trickler {
    std::unique_ptr<RawClient> client;
    std::size_t sent = 0;
    // Time from the test's start until the server's close was seen, empty while the connection is
    // still open.
    std::optional<SteadyClock::duration> closedAfter;
  };
  std::vector<Trickler> tricklers;
  const auto start = SteadyClock::now();
  for (const char* from : {"127.0.3.1", "127.0.4.1"}) {
    for (int i = 0; i < 16; ++i) {
      Trickler t;
      t.client = RawClient::Connect(from, server.tlsPort());
      ASSERT_NE(t.client, nullptr);
      tricklers.push_back(std::move(t));
    }
  }
  // Each round sends at most one byte per open connection, then sleeps 500ms; ten rounds bound the
  // thread to about five seconds.
  std::thread trickle([&] {
    // Half a second a byte, for at most five seconds.
    for (int round = 0; round < 10; ++round) {
      bool anyOpen = false;
      for (auto& t : tricklers) {
        if (t.closedAfter)
          continue;
        // A close seen with a zero wait, or a failed send, both mark the connection as ended by
        // the server.
        if (t.client->PeerClosed(0ms) || !t.client->Send(hello.substr(t.sent, 1))) {
          t.closedAfter = SteadyClock::now() - start;
          continue;
        }
        ++t.sent;
        anyOpen = true;
      }
      // Once every connection is closed there is nothing left to trickle, so the thread ends
      // early.
      if (!anyOpen)
        break;
      std::this_thread::sleep_for(500ms);
    }
  });

  // The pause puts the fresh client's handshake in the middle of the tricklers' handshakes rather
  // than ahead of them.
  std::this_thread::sleep_for(200ms);
  const auto asked = SteadyClock::now();
  auto client =
      TlsClient::Handshake(RawClient::Connect("127.0.5.1", server.tlsPort()), server.caPem(), 2s);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->Send(Get("/while-trickled")));
  const auto response = client->ReadResponse(2s);
  // Measured before the join, which can wait up to five seconds for the trickle thread.
  const auto answeredAfter = SteadyClock::now() - asked;
  trickle.join();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 200);
  EXPECT_LT(answeredAfter, 2s);

  for (std::size_t i = 0; i < tricklers.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& t = tricklers[i];
    ASSERT_TRUE(t.closedAfter.has_value()) << "still open after five seconds";
    // The deadline is one second from accepting; bytes arriving every half second did not move
    // it. The check runs every half second, hence the slack.
    EXPECT_LT(*t.closedAfter, 2200ms);
    // Bytes go out at 0s and 0.5s before a one-second deadline can close anything, so each
    // connection sent at least two.
    EXPECT_GE(t.sent, 2u);
    EXPECT_LT(t.sent, hello.size());
  }
}

}  // namespace
}  // namespace ravo::http::testing
