// SPDX-License-Identifier: Apache-2.0
// Admission by address, and stopping with connections held open.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "FrontFixture.h"
#include "TlsClient.h"

namespace ravo::http::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A connection the front has admitted and served once; it stays open (kept alive).
std::unique_ptr<RawClient> Served(int port, const std::string& from) {
  // A null result covers a failed connect, a failed send, no response, or any status other than
  // 200. So a non-null client was admitted and served, and it is left open.
  auto client = RawClient::Connect(from, port);
  if (!client || !client->Send(Get("/hold")))
    return nullptr;
  const auto response = client->ReadResponse();
  if (!response || response->status != 200)
    return nullptr;
  return client;
}

// This polls every 10 ms and checks the condition before the deadline. It returns true as soon as
// the condition holds, and false once the limit has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = SteadyClock::now() + limit;
  while (!condition()) {
    if (SteadyClock::now() > end)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// With the default limits, sixteen kept-alive connections from one address are served. The
// seventeenth gets a 503 with Retry-After 1 and Connection: close, and it is counted and reported
// once.
TEST(HttpFrontLimits, SeventeenthConnectionFromOneAddressGets503) {
  RunningFront server({});
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> reported;
  // The callback is called from outside the test thread, so `reported` is guarded by the mutex.
  server.front().OnRefused([&](std::string_view client, std::string_view why) {
    std::lock_guard lock(mutex);
    reported.emplace_back(client, why);
  });
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 16; ++i) {
    held.push_back(Served(server.plainPort(), "127.0.0.5"));
    ASSERT_NE(held.back(), nullptr) << "connection " << i + 1;
  }
  auto extra = RawClient::Connect("127.0.0.5", server.plainPort());
  ASSERT_NE(extra, nullptr);
  ASSERT_TRUE(extra->Send(Get("/one-too-many")));
  const auto refused = extra->ReadResponse();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->Header("retry-after"), "1");
  EXPECT_EQ(refused->Header("connection"), "close");
  EXPECT_FALSE(refused->Header("date").empty());
  bool closed = false;
  // The refused connection must be closed by the server once the 503 has been sent.
  extra->ReadUntilClose(3s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.front().RefusedConnections(), 1u);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, "127.0.0.5");
    // The reason text names the per-client limit, which the test checks through the word "client".
    EXPECT_NE(reported[0].second.find("client"), std::string::npos);
  }
  // Someone else is still welcome, and the address gets its place back when one closes.
  EXPECT_NE(Served(server.plainPort(), "127.0.0.6"), nullptr);
  // Destroying the last held client closes its connection. The server notices this on its own
  // time, so the retry loop gives it up to three seconds.
  held.pop_back();
  EXPECT_TRUE(WaitFor([&] { return Served(server.plainPort(), "127.0.0.5") != nullptr; }, 3s));
}

TEST(HttpFrontLimits, ANetworksFloodLeavesRoomForOtherNetworks) {
  // 130 addresses of one /24, three connections each: 390, past the network's 256. A global
  // cap below 390 shows that refused ones do not count toward it.
  FrontSetup setup;
  setup.limits.connectionsTotal = 300;
  RunningFront server(setup);
  std::vector<std::unique_ptr<RawClient>> flood;
  for (int host = 10; host < 140; ++host) {
    for (int i = 0; i < 3; ++i) {
      auto client = RawClient::Connect("127.0.0." + std::to_string(host), server.plainPort());
      ASSERT_NE(client, nullptr);
      flood.push_back(std::move(client));
    }
  }
  // Refusals happen after connect returns, so the test polls. 390 connections minus the network's
  // 256 gives 134 refused. Since 256 stays under the global 300, none of these refusals comes from
  // the global cap.
  EXPECT_TRUE(WaitFor([&] { return server.front().RefusedConnections() == 390u - 256u; }, 5s))
      << server.front().RefusedConnections();
  const auto other = Served(server.plainPort(), "127.0.1.1");
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(server.front().RefusedConnections(), 390u - 256u);
}

// Two TLS connections fill the per-client limit of two. On the TLS port the third is closed
// without any response bytes.
TEST(HttpFrontLimits, RefusalOnTheTlsPortIsAPlainClose) {
  FrontSetup setup;
  setup.tls = true;
  setup.limits.connectionsPerClient = 2;
  RunningFront server(setup);
  std::vector<std::unique_ptr<TlsClient>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(
        TlsClient::Handshake(RawClient::Connect("127.0.0.7", server.tlsPort()), server.caPem()));
    ASSERT_NE(held.back(), nullptr);
  }
  auto refused = RawClient::Connect("127.0.0.7", server.tlsPort());
  ASSERT_NE(refused, nullptr);
  // The ClientHello gives the server TLS bytes to read, yet it must answer with nothing but a
  // close.
  refused->Send(ClientHelloBytes());
  bool closed = false;
  EXPECT_EQ(refused->ReadUntilClose(3s, &closed), "") << "no byte, and certainly no 503 text";
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.front().RefusedConnections(), 1u);
  // The held ones still work.
  ASSERT_TRUE(held[0]->Send(Get("/still")));
  const auto response = held[0]->ReadResponse();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(EchoField(response->body, "tls"), "1");
}

// Eight addresses with ten rounds of four connections each make 40 per address and 320 in one /24.
// The raised limits of 64 and 1024 admit all of them, so Stop faces every kind of held connection.
TEST(HttpFrontLimits, StopReturnsPromptlyWhateverClientsHold) {
  FrontSetup setup;
  setup.tls = true;
  setup.limits.connectionsPerClient = 64;
  setup.limits.connectionsPerNetwork = 1024;
  RunningFront server(setup);
  std::vector<std::unique_ptr<ClientConnection>> held;
  // Idle after a request, mid-request, silent, and mid-handshake, from several addresses.
  for (int host = 20; host < 28; ++host) {
    const std::string from = "127.0.2." + std::to_string(host);
    for (int i = 0; i < 10; ++i) {
      held.push_back(Served(server.plainPort(), from));
      ASSERT_NE(held.back(), nullptr);
      auto partial = RawClient::Connect(from, server.plainPort());
      ASSERT_NE(partial, nullptr);
      // The Content-Length announces 100 bytes but only 3 are sent, so the server waits in the
      // middle of the body.
      partial->Send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nabc");
      held.push_back(std::move(partial));
      held.push_back(RawClient::Connect(from, server.plainPort()));
      auto handshake = RawClient::Connect(from, server.tlsPort());
      ASSERT_NE(handshake, nullptr);
      // Only the first 20 bytes of a ClientHello are sent, which leaves the TLS handshake
      // unfinished.
      handshake->Send(ClientHelloBytes().substr(0, 20));
      held.push_back(std::move(handshake));
    }
  }
  const auto took = server.StopAndWait();
  EXPECT_LT(took, 2000ms);
  // Every one of them finds its connection closed.
  for (std::size_t i = 0; i < held.size(); ++i) {
    // Every entry was made by RawClient::Connect or Served, so the cast is expected to succeed.
    // PeerClosed needs the RawClient type.
    auto* raw = dynamic_cast<RawClient*>(held[i].get());
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->PeerClosed(2s)) << "connection " << i;
  }
}

// The handler sleeps for 500 ms, and Stop is called only after it has entered. Run must not return
// before the handler finishes. Yet the whole stop stays under two seconds, and the client's
// connection is closed rather than waited on.
TEST(HttpFrontLimits, StopWaitsForARunningHandlerOnly) {
  FrontSetup setup;
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  setup.handler = [&](const HttpRequest& request) {
    entered = true;
    std::this_thread::sleep_for(500ms);
    finished = true;
    return Echo(request);
  };
  RunningFront server(setup);
  auto client = RawClient::Connect("127.0.0.8", server.plainPort());
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->Send(Get("/slow-database")));
  ASSERT_TRUE(WaitFor([&] { return entered.load(); }, 3s));
  const auto took = server.StopAndWait();
  EXPECT_TRUE(finished.load()) << "Run returned while a handler was still running";
  EXPECT_LT(took, 2000ms);
  EXPECT_TRUE(client->PeerClosed(2s));
}

}  // namespace
}  // namespace ravo::http::testing
