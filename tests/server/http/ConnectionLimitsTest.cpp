// SPDX-License-Identifier: Apache-2.0
#include "server/ConnectionLimits.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ravo::http {
namespace {

using Refusal = ConnectionLimits::Refusal;
using Tickets = std::vector<ConnectionLimits::Ticket>;

ClientAddress At(const std::string& text) {
  return *ClientAddress::Parse(text);
}

// Admits from `address` until refused; the tickets held and why the last one was refused.
Refusal FillFrom(ConnectionLimits& limits, const std::string& address, Tickets& held) {
  Refusal why{};
  while (auto ticket = limits.Admit(At(address), &why))
    held.push_back(std::move(*ticket));
  return why;
}

TEST(ConnectionLimits, OneClientGetsItsShareAndNoMore) {
  ConnectionLimits limits(16, 256, 2048);
  Tickets held;
  EXPECT_EQ(FillFrom(limits, "192.0.2.1", held), Refusal::kClient);
  EXPECT_EQ(held.size(), 16u);
  // Its neighbour is another client; one of its own comes back when a ticket goes.
  EXPECT_TRUE(limits.Admit(At("192.0.2.2")).has_value());
  held.pop_back();
  EXPECT_TRUE(limits.Admit(At("192.0.2.1")).has_value());
}

TEST(ConnectionLimits, AnIpv6ClientIsItsSlash64) {
  ConnectionLimits limits(2, 256, 2048);
  Tickets held;
  held.push_back(*limits.Admit(At("2001:db8:1:2::1")));
  held.push_back(*limits.Admit(At("2001:db8:1:2:ffff::9")));
  Refusal why{};
  EXPECT_FALSE(limits.Admit(At("2001:db8:1:2::77"), &why).has_value());
  EXPECT_EQ(why, Refusal::kClient);
  EXPECT_TRUE(limits.Admit(At("2001:db8:1:3::1")).has_value());
}

TEST(ConnectionLimits, OneNetworkCannotFillTheGlobalCap) {
  // A global cap just above one network's share: were refused connections counted, or the
  // network allowed past its share, the other network would find no room.
  ConnectionLimits limits(16, 256, 260);
  Tickets held;
  Refusal why{};
  for (int host = 1; host <= 40; ++host)
    why = FillFrom(limits, "198.51.100." + std::to_string(host), held);
  EXPECT_EQ(why, Refusal::kNetwork);
  EXPECT_EQ(held.size(), 256u);
  EXPECT_EQ(limits.Open(), 256u);
  Tickets other;
  EXPECT_EQ(FillFrom(limits, "203.0.113.1", other), Refusal::kTotal);
  EXPECT_EQ(other.size(), 4u);
}

TEST(ConnectionLimits, IPv6NetworkIsItsSlash48) {
  ConnectionLimits limits(16, 32, 2048);
  Tickets held;
  Refusal why{};
  for (int net = 1; net <= 3; ++net)
    why = FillFrom(limits, "2001:db8:7:" + std::to_string(net) + "::1", held);
  EXPECT_EQ(why, Refusal::kNetwork);
  EXPECT_EQ(held.size(), 32u);
  EXPECT_TRUE(limits.Admit(At("2001:db8:8::1")).has_value());
}

TEST(ConnectionLimits, ProxiedConnectionsCountOnlyInTheTotalUntilTheirClientIsKnown) {
  ConnectionLimits limits(2, 256, 6);
  Tickets proxied;
  for (int i = 0; i < 5; ++i)
    proxied.push_back(*limits.AdmitProxied());
  // Five from one proxy address, over the per-client two: the proxy is not a client.
  EXPECT_EQ(limits.Open(), 5u);
  Refusal why{};
  EXPECT_TRUE(limits.AttachClient(proxied[0], At("203.0.113.5"), &why));
  EXPECT_TRUE(limits.AttachClient(proxied[1], At("203.0.113.5"), &why));
  EXPECT_FALSE(limits.AttachClient(proxied[2], At("203.0.113.5"), &why));
  EXPECT_EQ(why, Refusal::kClient);
  EXPECT_FALSE(limits.AttachClient(proxied[0], At("203.0.113.6"), &why))
      << "a ticket counts one client";
  // The client's places hold a direct connection from it out too.
  EXPECT_FALSE(limits.Admit(At("203.0.113.5"), &why).has_value());
  proxied.erase(proxied.begin());
  auto direct = limits.Admit(At("203.0.113.5"), &why);
  EXPECT_TRUE(direct.has_value());
  // The total (six) holds the four proxied ones as well.
  EXPECT_EQ(limits.Open(), 5u);
  Tickets more;
  EXPECT_EQ(FillFrom(limits, "192.0.2.9", more), Refusal::kTotal);
  EXPECT_EQ(more.size(), 1u);
  EXPECT_FALSE(limits.AdmitProxied(&why).has_value());
  EXPECT_EQ(why, Refusal::kTotal);
}

TEST(ConnectionLimits, TicketsMoveAndReleaseOnce) {
  ConnectionLimits limits(1, 256, 2048);
  {
    auto first = limits.Admit(At("192.0.2.1"));
    ASSERT_TRUE(first.has_value());
    ConnectionLimits::Ticket moved = std::move(*first);
    first.reset();  // the moved-from ticket gives back nothing
    EXPECT_FALSE(limits.Admit(At("192.0.2.1")).has_value());
    EXPECT_EQ(limits.Open(), 1u);
  }
  EXPECT_EQ(limits.Open(), 0u);
  EXPECT_TRUE(limits.Admit(At("192.0.2.1")).has_value());
}

TEST(ConnectionLimits, CountsStayExactUnderConcurrentUse) {
  ConnectionLimits limits(16, 256, 2048);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&limits, t] {
      const auto address = At("192.0.2." + std::to_string(t + 1));
      for (int i = 0; i < 2000; ++i) {
        Tickets held;
        while (auto ticket = limits.Admit(address))
          held.push_back(std::move(*ticket));
        EXPECT_EQ(held.size(), 16u);
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(limits.Open(), 0u);
}

}  // namespace
}  // namespace ravo::http
