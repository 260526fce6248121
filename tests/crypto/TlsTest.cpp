// SPDX-License-Identifier: Apache-2.0
// Both sides of TLS over a socket pair: what the token accepts as its server, how the data and
// the end of the data travel, and that a silent peer cannot hold either side.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "TestCertificates.h"
#include "TlsLoopbackServer.h"
#include "crypto/Tls.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

using testing::ServerContext;
using testing::TestCa;
using testing::TestIdentity;
using testing::Validity;

constexpr int kWaitMillis = 5000;

struct StreamPair {
  std::unique_ptr<Stream> client;
  std::unique_ptr<Stream> server;
};

StreamPair ConnectedPair(int timeoutMillis = kWaitMillis) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return {};
  return {MakeTcpStream(fds[0], timeoutMillis), MakeTcpStream(fds[1], timeoutMillis)};
}

// Drops everything sent once `cut` is set: a connection cut before the closing alert.
class CuttableStream : public Stream {
 public:
  CuttableStream(std::unique_ptr<Stream> inner, const std::atomic<bool>& cut)
      : inner_(std::move(inner)), cut_(cut) {}
  bool Send(const void* data, std::size_t size) override {
    return cut_.load() || inner_->Send(data, size);
  }
  long Receive(void* buffer, std::size_t size) override { return inner_->Receive(buffer, size); }

 private:
  std::unique_ptr<Stream> inner_;
  const std::atomic<bool>& cut_;
};

std::string ReceiveAll(Stream& stream, long* last) {
  std::string text;
  char buffer[256];
  while ((*last = stream.Receive(buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(*last));
  return text;
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravo-tls-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static const TestCa& Ca() {
    static const TestCa ca("RAVO test CA");
    return ca;
  }

  std::shared_ptr<const TlsServerContext> Server(const TestIdentity& identity) {
    return ServerContext(dir_, identity.certPem, identity.keyPem);
  }

  // The client's StartTls trusting `caPem` against the server's AcceptTls on the socket, each on
  // its own side of a socket pair; `wrapServer`, when given, stands between the server's Accept
  // and its socket.
  StreamPair Handshake(
      const TlsServerContext& server, const std::string& caPem, const std::string& host,
      int* lastError,
      std::function<std::unique_ptr<Stream>(std::unique_ptr<Stream>)> wrapServer = nullptr) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::string error;
    const auto tls = MakeTlsSockets(MakePosixSockets(), caPem, error);
    EXPECT_NE(tls, nullptr) << error;
    StreamPair secured;
    std::thread accept([&] {
      secured.server = wrapServer ? server.Accept(wrapServer(MakeTcpStream(fds[1], kWaitMillis)))
                                  : AcceptTls(server, fds[1], kWaitMillis);
    });
    secured.client = tls->StartTls(MakeTcpStream(fds[0], kWaitMillis), host, lastError);
    // A client that refused has closed its socket, so the server's side ends too.
    accept.join();
    return secured;
  }

  std::string dir_;
};

TEST_F(TlsTest, CarriesBytesBothWaysAndTheClosingAlertEndsTheData) {
  const auto server = Server(Ca().IssueServer({"IP:127.0.0.1"}));
  int error = 0;
  StreamPair s = Handshake(*server, Ca().certPem(), "127.0.0.1", &error);
  ASSERT_NE(s.client, nullptr) << error;
  ASSERT_NE(s.server, nullptr);

  const std::string request = "GET /RAVO/KeyExchangeServletV2?RequestServiceList HTTP/1.0\r\n\r\n";
  ASSERT_TRUE(s.client->Send(request.data(), request.size()));
  std::string got(request.size(), '\0');
  std::size_t have = 0;
  while (have < got.size()) {
    const long n = s.server->Receive(got.data() + have, got.size() - have);
    ASSERT_GT(n, 0);
    have += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(got, request);

  const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(20000, 'r');
  ASSERT_TRUE(s.server->Send(reply.data(), reply.size()));
  s.server.reset();  // the closing alert, then the socket closes
  long last = -2;
  EXPECT_EQ(ReceiveAll(*s.client, &last), reply);
  EXPECT_EQ(last, 0);
}

// Without the closing alert the client cannot tell the end of a reply from a cut made by someone
// on the path, so it reports an error rather than a short reply.
TEST_F(TlsTest, AConnectionCutBeforeTheClosingAlertIsAnError) {
  const auto server = Server(Ca().IssueServer({"IP:127.0.0.1"}));
  std::atomic<bool> cut{false};
  int error = 0;
  StreamPair s = Handshake(*server, Ca().certPem(), "127.0.0.1", &error,
                           [&](std::unique_ptr<Stream> plain) -> std::unique_ptr<Stream> {
                             return std::make_unique<CuttableStream>(std::move(plain), cut);
                           });
  ASSERT_NE(s.client, nullptr) << error;
  ASSERT_NE(s.server, nullptr);
  ASSERT_TRUE(s.server->Send("StatusCode=0", 12));
  cut = true;
  s.server.reset();
  long last = 0;
  EXPECT_EQ(ReceiveAll(*s.client, &last), "StatusCode=0");
  EXPECT_EQ(last, -1);
}

TEST_F(TlsTest, AcceptsOnlyACurrentCertificateFromTheTrustedCaThatNamesTheHost) {
  const TestCa other("Someone else's CA");
  struct Case {
    const char* name;
    TestIdentity identity;
    std::string host;  // as the URL parser hands it over: upper case
    bool accepted;
  };
  const Case cases[] = {
      {"address", Ca().IssueServer({"IP:127.0.0.1"}), "127.0.0.1", true},
      {"name in upper case", Ca().IssueServer({"DNS:issuer.ravo.test"}), "ISSUER.RAVO.TEST", true},
      {"wildcard", Ca().IssueServer({"DNS:*.ravo.test"}), "ISSUER.RAVO.TEST", true},
      {"wildcard one level only", Ca().IssueServer({"DNS:*.ravo.test"}), "A.ISSUER.RAVO.TEST",
       false},
      {"another CA", other.IssueServer({"IP:127.0.0.1"}), "127.0.0.1", false},
      {"expired", Ca().IssueServer({"IP:127.0.0.1"}, Validity::kExpired), "127.0.0.1", false},
      {"another name", Ca().IssueServer({"DNS:other.ravo.test"}), "ISSUER.RAVO.TEST", false},
      {"another address", Ca().IssueServer({"IP:127.0.0.2"}), "127.0.0.1", false},
      {"a name for an address", Ca().IssueServer({"DNS:127.0.0.1"}), "127.0.0.1", false},
      {"an address for a name", Ca().IssueServer({"IP:127.0.0.1"}), "LOCALHOST", false},
      {"no names at all", Ca().IssueServer({}), "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto server = Server(c.identity);
    int error = 0;
    StreamPair s = Handshake(*server, Ca().certPem(), c.host, &error);
    EXPECT_EQ(s.client != nullptr, c.accepted);
    // The server learns of a refusal too: it gets no stream to read a request from.
    EXPECT_EQ(s.server != nullptr, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(error, kTlsFailedError);
    }
  }
}

TEST_F(TlsTest, APeerThatSaysNothingOrNoTlsFailsTheHandshake) {
  std::string error;
  const auto tls = MakeTlsSockets(MakePosixSockets(), Ca().certPem(), error);
  ASSERT_NE(tls, nullptr) << error;
  const auto server = Server(Ca().IssueServer({"IP:127.0.0.1"}));

  {
    SCOPED_TRACE("silent server");
    StreamPair s = ConnectedPair(200);
    int lastError = 0;
    EXPECT_EQ(tls->StartTls(std::move(s.client), "127.0.0.1", &lastError), nullptr);
    EXPECT_EQ(lastError, kTlsFailedError);
  }
  {
    SCOPED_TRACE("silent client");
    StreamPair s = ConnectedPair(200);
    EXPECT_EQ(server->Accept(std::move(s.server)), nullptr);
  }
  {
    SCOPED_TRACE("server answering in plain HTTP");
    StreamPair s = ConnectedPair();
    const std::string plain = "HTTP/1.0 200 OK\r\n\r\nStatusCode=0&";
    ASSERT_TRUE(s.server->Send(plain.data(), plain.size()));
    s.server.reset();
    int lastError = 0;
    EXPECT_EQ(tls->StartTls(std::move(s.client), "127.0.0.1", &lastError), nullptr);
    EXPECT_EQ(lastError, kTlsFailedError);
  }
}

}  // namespace
}  // namespace ravo
