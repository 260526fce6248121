// SPDX-License-Identifier: Apache-2.0
// One address must not starve the others. While 127.0.0.2 holds 300 slow connections,
// 127.0.0.3 floods ClientHello and 127.0.0.5 posts 100 MB bodies, a token on 127.0.0.4 still
// registers, and the server's memory stays bounded. All traffic stays on loopback; every attack
// is bounded in count and time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeRandom.h"
#include "IssuerClient.h"
#include "IssuerProcess.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSlowConnections = 300;
constexpr std::size_t kMemoryLimitKb = 150 * 1024;

// The resident and peak memory of a process, in KiB.
std::size_t StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":"))
      return std::stoul(line.substr(field.size() + 1));
  }
  return 0;
}

TEST(DenialOfServiceTest, OneAddressCannotStarveAnother) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory aside for a while (256 MB by default); a small quarantine
  // keeps the server's memory a measure of the server.
  const char* asan = ::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS",
           ((asan ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=16").c_str(), 1);
#endif
  char pattern[] = "/tmp/ravo-dos-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  IssuerProcess server(BuiltProgram("ravo-issuer"), {"--data", dir + "/data"}, dir + "/log");
  ASSERT_TRUE(server.running()) << server.listeningLine();
  const std::uint16_t port = server.port();
  std::atomic<bool> stop{false};

  // 300 connections that send half a request and then nothing.
  std::vector<int> slow;
  for (int i = 0; i < kSlowConnections; ++i) {
    const int fd = ConnectFrom("127.0.0.2", port);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t n =
          ::send(fd, "GET /RAVO/KeyExchangeServletV2?Proto", 36, MSG_NOSIGNAL | MSG_DONTWAIT);
      slow.push_back(fd);
    }
  }
  EXPECT_EQ(slow.size(), static_cast<std::size_t>(kSlowConnections)) << "the attack itself";

  // ClientHello as fast as 16 threads can send them.
  std::atomic<int> hellos{0};
  std::vector<std::thread> attackers;
  for (int t = 0; t < 16; ++t) {
    attackers.emplace_back([&] {
      while (!stop) {
        HttpRequestTo(port, "GET",
                      "/RAVO/KeyExchangeServletV2?ProtocolVersion=2_0&MessageCode=ClientHello"
                      "&OtpCaId=1001&EncAlgorithm=RSA-OAEP",
                      "", {}, "127.0.0.3", 3000);
        ++hellos;
      }
    });
  }
  // Eight at a time announce 100 MB and send what the server takes.
  std::atomic<std::size_t> bodyBytes{0};
  for (int t = 0; t < 8; ++t) {
    attackers.emplace_back([&] {
      const std::string chunk(64 * 1024, 'x');
      while (!stop) {
        const int fd = ConnectFrom("127.0.0.5", port);
        if (fd < 0)
          continue;
        const std::string head =
            "POST /RAVO/verify HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 160 && !stop; ++i) {
          const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
          if (n <= 0)
            break;
          bodyBytes += static_cast<std::size_t>(n);
        }
        ::close(fd);
      }
    });
  }

  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The legitimate token: the service list, then the whole exchange, each request bounded.
  FakeRandom random(17);
  const HttpReply list = HttpRequestTo(
      port, "GET", "/RAVO/KeyExchangeServletV2?ProtocolVersion=2_0&MessageCode=RequestServiceList",
      "", {}, "127.0.0.4", 5000);
  EXPECT_EQ(FormValue(list.body, "StatusCode"), "0") << list.status;
  const Exchange token = RunExchange(port, port, "1001", random, "127.0.0.4");
  EXPECT_EQ(FormValue(token.nonceReply, "StatusCode"), "0") << token.helloReply << "\n"
                                                            << token.nonceReply;
  EXPECT_EQ(token.serial.size(), 12u);
  const std::size_t rssDuring = StatusKb(server.pid(), "VmRSS");
  // A body over the cap is refused on its announced length, before any of it is read.
  const HttpReply large = HttpRequestTo(port, "POST", "/RAVO/verify", "",
                                        {{"Content-Length", "104857600"}}, "127.0.0.6", 5000);
  EXPECT_EQ(large.status, 413);

  std::this_thread::sleep_for(std::chrono::seconds(1));
  stop = true;
  for (auto& t : attackers)
    t.join();
  // The slow connections beyond the address's share were closed at once.
  std::size_t closedByServer = 0;
  for (const int fd : slow) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    closedByServer += (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ? 1 : 0;
    ::close(fd);
  }
  EXPECT_GE(closedByServer, static_cast<std::size_t>(kSlowConnections) - 32);
  const std::size_t peak = StatusKb(server.pid(), "VmHWM");
  EXPECT_EQ(server.Stop(), 0);

  EXPECT_GT(hellos.load(), 100) << "the flood ran";
  EXPECT_LT(rssDuring, kMemoryLimitKb);
  EXPECT_LT(peak, kMemoryLimitKb) << "peak resident memory, KiB";
  RecordProperty("server_peak_rss_kb", std::to_string(peak));
  RecordProperty("hellos_sent", std::to_string(hellos.load()));
  std::cout << "server peak RSS " << peak << " KiB; " << hellos.load() << " hellos; "
            << bodyBytes.load() / (1024 * 1024) << " MiB of bodies sent; " << closedByServer
            << " of " << slow.size() << " slow connections cut\n";
  fs::remove_all(dir);
}

// An exchange stores nothing until it issues, so begun exchanges from many addresses fill no
// table: after 20,000 ClientHellos from 2,000 addresses (each within its own budget), a token
// on yet another address still registers.
TEST(DenialOfServiceTest, ManyBegunExchangesFromManyAddressesFillNothing) {
  char pattern[] = "/tmp/ravo-dos-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  IssuerProcess server(BuiltProgram("ravo-issuer"), {"--data", dir + "/data"}, dir + "/log");
  ASSERT_TRUE(server.running()) << server.listeningLine();
  const std::uint16_t port = server.port();
  constexpr int kAddresses = 2000;
  constexpr int kEach = 10;
  constexpr int kThreads = 8;
  std::atomic<int> next{0};
  std::atomic<int> accepted{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&] {
      for (int n = next++; n < kAddresses * kEach && std::chrono::steady_clock::now() < deadline;
           n = next++) {
        // 127.0.{8..15}.{1..250}: 2,000 addresses over eight /24 networks.
        const int address = n % kAddresses;
        const std::string from =
            "127.0." + std::to_string(8 + address / 250) + "." + std::to_string(1 + address % 250);
        const HttpReply reply =
            HttpRequestTo(port, "GET",
                          "/RAVO/KeyExchangeServletV2?ProtocolVersion=2_0&MessageCode=ClientHello"
                          "&OtpCaId=1001&EncAlgorithm=RSA-OAEP",
                          "", {}, from, 5000);
        (FormValue(reply.body, "StatusCode") == "0" ? accepted : refused)++;
      }
    });
  }
  for (auto& t : senders)
    t.join();
  EXPECT_EQ(accepted.load() + refused.load(), kAddresses * kEach) << "all sent within 40 s";
  EXPECT_EQ(refused.load(), 0) << "every address stayed within its budget";

  FakeRandom random(23);
  const Exchange token = RunExchange(port, port, "2002", random, "127.0.1.200");
  EXPECT_EQ(token.serial.size(), 12u) << token.helloReply << "\n" << token.nonceReply;
  EXPECT_EQ(server.Stop(), 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ravo::testing
