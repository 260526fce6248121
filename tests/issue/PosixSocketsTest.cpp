// SPDX-License-Identifier: Apache-2.0
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

using testing::LoopbackConnection;
using testing::LoopbackServer;

constexpr std::uint32_t kLoopback = 0x7F000001;
// The per-wait timeout in milliseconds, kept short so the timeout tests finish quickly.
constexpr int kShortTimeout = 300;

// Reads until Receive returns 0 (the peer closed) or a negative value (a failure). A failure
// appends "<error>", so a test sees both the bytes that came before it and how the read ended.
std::string ReceiveAll(Stream& stream) {
  std::string text;
  char buffer[64];
  for (;;) {
    const long n = stream.Receive(buffer, sizeof buffer);
    if (n <= 0)
      return n < 0 ? text + "<error>" : text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// The ".invalid" top-level domain is reserved and never resolves, so that name must give nullopt.
TEST(PosixSocketsTest, ResolvesLocalhostAndNotNonsense) {
  auto sockets = MakePosixSockets(kShortTimeout);
  EXPECT_EQ(sockets->Resolve("localhost"), std::optional<std::uint32_t>(kLoopback));
  EXPECT_EQ(sockets->Resolve("127.0.0.1"), std::optional<std::uint32_t>(kLoopback));
  EXPECT_FALSE(sockets->Resolve("no-such-host.invalid").has_value());
}

// Connect returns null on failure and reports the errno value through its last argument.
TEST(PosixSocketsTest, RefusedConnectionReportsItsError) {
  auto sockets = MakePosixSockets(kShortTimeout);
  int error = 0;
  EXPECT_EQ(sockets->Connect(kLoopback, testing::RefusingPort(), &error), nullptr);
  EXPECT_EQ(error, ECONNREFUSED);
}

// The server answers with the number of header bytes it read and then closes. The request is 18
// bytes, so the reply is "got 18 bytes" with no "<error>", because the read ends at the close.
TEST(PosixSocketsTest, ExchangesBytesAndSeesThePeerClose) {
  LoopbackServer server([](LoopbackConnection& c) {
    const std::string head = c.ReadRequestHead();
    c.Send("got " + std::to_string(head.size()) + " bytes");
  });
  auto sockets = MakePosixSockets(kShortTimeout);
  int error = 0;
  auto stream = sockets->Connect(kLoopback, server.port(), &error);
  ASSERT_NE(stream, nullptr) << error;
  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_TRUE(stream->Send(request.data(), request.size()));
  EXPECT_EQ(ReceiveAll(*stream), "got 18 bytes");
}

// A peer that never sends makes Receive return -1, but not before the per-wait timeout has passed.
TEST(PosixSocketsTest, SilentPeerFailsTheReceiveAfterTheTimeout) {
  LoopbackServer server([](LoopbackConnection& c) { c.StaySilent(); });
  auto sockets = MakePosixSockets(kShortTimeout);
  int error = 0;
  auto stream = sockets->Connect(kLoopback, server.port(), &error);
  ASSERT_NE(stream, nullptr) << error;
  const auto start = std::chrono::steady_clock::now();
  char c;
  EXPECT_EQ(stream->Receive(&c, 1), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortTimeout));
}

// A server that drips one byte well inside each wait's timeout still cannot hold the exchange
// past its own bound.
TEST(PosixSocketsTest, AServerDrippingBytesIsCutOffAtTheExchangesBound) {
  // Set once the client is done, so the server loop stops early instead of dripping for its full
  // run.
  std::atomic<bool> done{false};
  LoopbackServer server([&done](LoopbackConnection& c) {
    c.ReadRequestHead();
    // At most 100 bytes, 50 ms apart, which is 5 s if never stopped.
    for (int i = 0; i < 100 && !done.load(); ++i) {
      c.Send("H");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // 600 ms is longer than one 300 ms wait. A byte arrives every 50 ms, so the per-wait timeout
  // never fires and only this overall bound can end the exchange.
  constexpr int kExchange = 600;
  auto sockets = MakePosixSockets(kShortTimeout, kExchange);
  int error = 0;
  // The measured time starts before Connect, so it also covers connecting and sending.
  const auto start = std::chrono::steady_clock::now();
  auto stream = sockets->Connect(kLoopback, server.port(), &error);
  ASSERT_NE(stream, nullptr) << error;
  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_TRUE(stream->Send(request.data(), request.size()));
  const std::string got = ReceiveAll(*stream);
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  EXPECT_TRUE(got.ends_with("<error>")) << got;
  // Some bytes must have arrived before the cut-off, so the end came from the bound and not from
  // an early failure.
  EXPECT_GT(got.size(), std::string("<error>").size()) << "bytes arrived until the bound";
  EXPECT_GE(took, std::chrono::milliseconds(kExchange));
  // Far below the 5 s the drip would have taken.
  EXPECT_LT(took, std::chrono::milliseconds(kExchange + 2000));
}

TEST(PosixSocketsTest, ConnectThatIsNeverAnsweredTimesOut) {
  // A listener that never accepts and has a full queue drops further handshakes.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  // A backlog of 0 keeps the accept queue as small as the kernel allows.
  ASSERT_EQ(::listen(fd, 0), 0);
  auto sockets = MakePosixSockets(kShortTimeout);
  std::vector<std::unique_ptr<Stream>> fillers;
  int error = 0;
  std::unique_ptr<Stream> stream;
  // Fill the queue until a connect does not complete; a few are enough on any kernel.
  for (int i = 0; i < 8; ++i) {
    // error is reset on each try, so after the loop it holds only the last connect's outcome.
    error = 0;
    stream = sockets->Connect(kLoopback, ntohs(sa.sin_port), &error);
    // The first connect that fails ends the loop, and the null stream is kept for the checks
    // below.
    if (!stream)
      break;
    // Each connection that succeeds stays open, so its place in the queue stays taken.
    fillers.push_back(std::move(stream));
  }
  ::close(fd);
  // ETIMEDOUT, rather than a refusal, shows the handshake was left unanswered until the timeout.
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(error, ETIMEDOUT);
}

}  // namespace
}  // namespace ravo
