// SPDX-License-Identifier: Apache-2.0
// The HTTP client over real TLS on loopback, with a CA made when the test runs: a verified server
// answers; a server it cannot verify gets nothing, neither in TLS nor in the clear.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "LoopbackServer.h"
#include "RecordingMessageBoxes.h"
#include "ScriptedSockets.h"
#include "TestCertificates.h"
#include "TlsLoopbackServer.h"
#include "crypto/Tls.h"
#include "issue/Http.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

using testing::FakeDataConnection;
using testing::LoopbackConnection;
using testing::LoopbackServer;
using testing::RecordingMessageBoxes;
using testing::ServerContext;
using testing::TestCa;
using testing::TestIdentity;
using testing::TlsLoopbackServer;
using testing::Validity;

constexpr char kQuery[] = "?OtpCaId=1001&RequestServiceList";
constexpr char kReply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nStatusCode=0&A=b";

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravo-https-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string error;
    sockets_ = MakeTlsSockets(MakePosixSockets(5000), Ca().certPem(), error);
    ASSERT_NE(sockets_, nullptr) << error;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static const TestCa& Ca() {
    static const TestCa ca("RAVO test CA");
    return ca;
  }

  std::unique_ptr<TlsLoopbackServer> Serve(const TestIdentity& identity) {
    return std::make_unique<TlsLoopbackServer>(
        ServerContext(dir_, identity.certPem, identity.keyPem),
        [](const std::string&) { return kReply; });
  }

  int Get(const std::string& url) {
    HttpClient client(*sockets_, data_, messages_);
    std::u16string form;
    header_.clear();
    body_ = u"untouched";
    return HttpRequest(client, HttpMethod::kGet, url, form, header_, body_);
  }

  std::string dir_;
  std::unique_ptr<SocketLayer> sockets_;
  FakeDataConnection data_;
  RecordingMessageBoxes messages_;
  std::u16string header_;
  std::u16string body_;
};

TEST_F(HttpsTest, VerifiedServerGetsTheRequestAndItsReplyComesBack) {
  struct Case {
    const char* name;
    const char* altName;
    const char* host;
  };
  const Case cases[] = {
      {"address", "IP:127.0.0.1", "127.0.0.1"},
      {"name", "DNS:localhost", "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto server = Serve(Ca().IssueServer({c.altName}));
    ASSERT_EQ(Get(server->Url(c.host) + kQuery), 0);
    EXPECT_EQ(header_, u"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
    EXPECT_EQ(body_, u"StatusCode=0&A=b");
    const auto records = server->Records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].handshake);
    EXPECT_EQ(records[0].request.rfind(
                  std::string("GET /RAVO/KeyExchangeServletV2") + kQuery + " HTTP/1.0\r\n", 0),
              0u);
    // Inside TLS only: the wire never carries the request's text.
    EXPECT_EQ(records[0].raw.find("KeyExchangeServletV2"), std::string::npos);
  }
}

// The attacker's server from the issue, three ways: its own CA, a stale certificate, or a real
// certificate for some other host. Each is a failed connection and learns nothing of the request.
TEST_F(HttpsTest, UnverifiedServerIsAFailedConnectionAndSeesNoRequest) {
  const TestCa attacker("Attacker CA");
  struct Case {
    const char* name;
    TestIdentity identity;
  };
  const Case cases[] = {
      {"another CA", attacker.IssueServer({"IP:127.0.0.1"})},
      {"expired", Ca().IssueServer({"IP:127.0.0.1"}, Validity::kExpired)},
      {"another host", Ca().IssueServer({"DNS:issuer.ravo.test", "IP:10.9.8.7"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.shown.clear();
    const auto server = Serve(c.identity);
    EXPECT_EQ(Get(server->Url() + kQuery), kHttpConnectFailed);
    EXPECT_TRUE(body_.empty());
    EXPECT_TRUE(header_.empty());
    EXPECT_EQ(messages_.ShownTexts(), std::vector<std::u16string>{u"Connect Failed(71)"});
    EXPECT_EQ(data_.releases, data_.established);
    const auto records = server->Records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].handshake);
    EXPECT_TRUE(records[0].request.empty());
    EXPECT_EQ(records[0].raw.find("GET "), std::string::npos);
    EXPECT_EQ(records[0].raw.find("RequestServiceList"), std::string::npos);
  }
}

TEST_F(HttpsTest, PlainHttpServerOnAnHttpsUrlGetsNoRequest) {
  std::string seen;
  // It answers first, so the client's handshake fails at once; what it reads is all it got.
  LoopbackServer plain([&](LoopbackConnection& connection) {
    connection.Send(kReply);
    seen = connection.ReadRequestHead();
  });
  EXPECT_EQ(Get("https://127.0.0.1:" + std::to_string(plain.port()) + "/RAVO/KeyExchangeServletV2" +
                kQuery),
            kHttpConnectFailed);
  EXPECT_EQ(messages_.ShownTexts(), std::vector<std::u16string>{u"Connect Failed(71)"});
  EXPECT_EQ(seen.find("RequestServiceList"), std::string::npos);
}

// The original servers speak plain HTTP: through the same socket layer it works as before.
TEST_F(HttpsTest, PlainHttpStillWorksThroughTheTlsCapableSockets) {
  std::string seen;
  LoopbackServer plain([&](LoopbackConnection& connection) {
    seen = connection.ReadRequestHead();
    connection.Send(kReply);
  });
  ASSERT_EQ(Get(testing::LoopbackUrl(plain.port()) + kQuery), 0);
  EXPECT_EQ(body_, u"StatusCode=0&A=b");
  EXPECT_EQ(seen.rfind(std::string("GET /RAVO/KeyExchangeServletV2") + kQuery, 0), 0u);
  EXPECT_TRUE(messages_.shown.empty());
}

}  // namespace
}  // namespace ravo
