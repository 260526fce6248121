// SPDX-License-Identifier: Apache-2.0
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "IssuerClient.h"
#include "server/HttpServer.h"

namespace ravo::server {
namespace {

using testing::HttpRequestTo;

// Binding first to a chosen 127.x address makes the server see that address as the peer. Failures
// are only reported, and the descriptor is returned either way.
int Connect(const std::string& from, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
  return fd;
}

// What the server sent before it closed, or "<open>" when it kept the connection `waitMillis`.
std::string ReadUntilClosed(int fd, int waitMillis) {
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The wait applies to each poll, not to the whole read. Silence for waitMillis counts as the
    // server keeping the connection open.
    if (::poll(&p, 1, waitMillis) <= 0)
      return "<open>";
    char buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // recv returns 0 on an orderly close, so an empty result means the server closed without
    // sending anything.
    if (n <= 0)
      return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// The front alone, with small limits and a handler that echoes the path and the peer.
class HttpServerTest : public ::testing::Test {
 protected:
  // The limits are kept small so the cases hit them quickly: 2 connections per address, a 400 ms
  // request timeout and a 16-byte body cap. The handler throws on /throw to exercise the 500 path.
  void SetUp() override {
    ServerLimits limits;
    limits.connectionsPerAddress = 2;
    limits.requestTimeout = std::chrono::milliseconds(400);
    limits.maxBodyBytes = 16;
    limits.workers = 2;
    server_ = std::make_unique<HttpServer>(
        [](const HttpRequest& request) {
          if (request.path == "/throw")
            throw std::runtime_error("handler failed");
          return HttpResponse{
              200, "text/plain", request.path + " " + request.peer + " " + request.body, {}};
        },
        limits);
    std::string error;
    // Port 0 lets the system choose a free port. Listen returns the port actually bound, or a
    // value of 0 or less with an error.
    const int port = server_->Listen("127.0.0.1", 0, &error);
    ASSERT_GT(port, 0) << error;
    port_ = static_cast<std::uint16_t>(port);
    // Run blocks, so it gets its own thread. TearDown's Stop lets it return, so the join finishes.
    thread_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    server_->Stop();
    thread_.join();
  }

  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST_F(HttpServerTest, AnswersAndClosesEachRequest) {
  const auto reply = HttpRequestTo(port_, "POST", "/echo", "abc", {}, "127.0.0.9");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "/echo 127.0.0.9 abc");
  EXPECT_EQ(reply.headers.at("connection"), "close");
  EXPECT_EQ(HttpRequestTo(port_, "GET", "/throw").status, 500);
  // A 17-byte body is one over the 16-byte cap.
  EXPECT_EQ(HttpRequestTo(port_, "POST", "/echo", std::string(17, 'x')).status, 413);
}

TEST_F(HttpServerTest, ARequestThatDoesNotArriveInTimeIsCutOff) {
  // Half a header line and then nothing. The 400 ms request timeout must close the connection, and
  // 5000 ms leaves ample margin.
  const int fd = Connect("127.0.0.2", port_);
  ::send(fd, "GET /slow HTTP/1.1\r\nHost:", 25, MSG_NOSIGNAL);
  EXPECT_EQ(ReadUntilClosed(fd, 5000), "") << "closed without a reply";
  ::close(fd);
}

TEST_F(HttpServerTest, OneAddressGetsItsShareOfConnectionsAndNoMore) {
  const int a = Connect("127.0.0.3", port_);
  const int b = Connect("127.0.0.3", port_);
  ::send(a, "GET", 3, MSG_NOSIGNAL);
  ::send(b, "GET", 3, MSG_NOSIGNAL);
  // Both are held; the third from the same address is turned away at once.
  EXPECT_EQ(ReadUntilClosed(a, 100), "<open>");
  const int c = Connect("127.0.0.3", port_);
  EXPECT_TRUE(ReadUntilClosed(c, 2000).starts_with("HTTP/1.1 503 ")) << "refused at once";
  // Another address is served meanwhile.
  EXPECT_EQ(HttpRequestTo(port_, "GET", "/other", "", {}, "127.0.0.4").status, 200);
  EXPECT_GE(server_->RefusedConnections(), 1u);
  for (const int fd : {a, b, c})
    ::close(fd);
}

}  // namespace
}  // namespace ravo::server
