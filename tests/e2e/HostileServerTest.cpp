// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "Korean.h"
#include "LoopbackServer.h"
#include "crypto/Base64.h"
#include "crypto/Rsa.h"
#include "issue/Form.h"
#include "issue/Http.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

using testing::LoopbackConnection;
using testing::LoopbackServer;
using testing::LoopbackUrl;

// The socket timeout for every exchange; the cases require a whole issuance to finish within ten
// times this.
constexpr int kTimeoutMillis = 400;
// A plain success head with no Date line, unlike the reply in the clock test.
const std::string kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

class HostileServerTest : public testing::TokenOnDisk {
 protected:
  HostileServerTest() : TokenOnDisk(kTimeoutMillis) {}

  // One 1024-bit key shared by every test of the suite, copied to the heap from Generate's result
  // and freed in TearDownTestSuite.
  static void SetUpTestSuite() { key_ = new RsaPrivateKey(*RsaPrivateKey::Generate(1024)); }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }

  // A first reply the token can go on with.
  static std::string GoodHello(const std::string& sessionId = "abc123") {
    // A first reply with status 0, a server nonce, the session id and the exchange key's modulus
    // and exponent, each Base64 then URL-encoded.
    return "StatusCode=0&ServerNonce=AQIDBAUGBwgJCgsMDQ4PEBESExQ%3D&SessionID=" + sessionId +
           "&ExchangeKey.N=" + UrlEncode(Base64Encode(key_->Modulus())) +
           "&ExchangeKey.E=" + UrlEncode(Base64Encode(key_->PublicExponent()));
  }

  static RsaPrivateKey* key_;
};

RsaPrivateKey* HostileServerTest::key_ = nullptr;

// One reply per connection, in order; a missing reply (nullptr action) stays silent.
using Action = std::function<void(LoopbackConnection&)>;

// Reads the request head, then sends kHead and the body.
Action Reply(std::string body) {
  return [body = std::move(body)](LoopbackConnection& c) {
    c.ReadRequestHead();
    c.Send(kHead + body);
  };
}

// Reads the request head and then sends nothing, so the token waits out its socket timeout.
Action Silence() {
  return [](LoopbackConnection& c) {
    c.ReadRequestHead();
    c.StaySilent();
  };
}

TEST_F(HostileServerTest, EachHostileAnswerEndsWithItsMessageAndAnUntouchedStore) {
  struct Case {
    const char* name;
    std::string code;
    std::vector<Action> script;
    int expected;
    std::vector<std::u16string> shown;
  };
  // One byte beyond kMaxBodyBytes, which must end the first exchange as E10.
  const std::string overCap = std::string(kMaxBodyBytes + 1, 'x');
  const Case cases[] = {
      {"silence", "1001", {Silence()}, kIssueE10, {Korean(TextId::kMsgIssueE10)}},
      {"session id of 5000 characters",
       "1001",
       {Reply(GoodHello(std::string(5000, 's')))},
       kIssueE12,
       {Korean(TextId::kMsgIssueE12)}},
      {"status code 00",
       "1001",
       {Reply("StatusCode=00&ErrorMessage=")},
       kIssueE12,
       {Korean(TextId::kMsgIssueE12)}},
      {"no error message",
       "1001",
       {Reply("StatusCode=3")},
       kIssueE12,
       {Korean(TextId::kMsgIssueE12)}},
      {"body over the cap",
       "1001",
       {Reply("StatusCode=0&" + overCap)},
       kIssueE10,
       {Korean(TextId::kMsgIssueE10)}},
      {"service code with ../",
       "../1",
       {},
       kIssueBadServiceCode,
       {Korean(TextId::kMsgBadServiceCode)}},
      {"silence in the second exchange",
       "1001",
       {Reply(GoodHello()), Silence()},
       kIssueE20,
       {Korean(TextId::kMsgIssueE20)}},
      {"second status 00",
       "1001",
       {Reply(GoodHello()), Reply("StatusCode=00")},
       kIssueE23,
       {Korean(TextId::kMsgIssueE23)}},
      {"second reply closed inside its headers",
       "1001",
       {Reply(GoodHello()),
        [](LoopbackConnection& c) {
          c.ReadRequestHead();
          c.Send("HTTP/1.0 200 OK\r\nContent-");
        }},
       kIssueE20,
       {Korean(TextId::kMsgIssueE20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.shown.clear();
    std::size_t next = 0;
    const std::vector<Action>& script = c.script;
    // `next` advances once per connection; a connection past the end of the script gets no action
    // at all.
    LoopbackServer server([&script, &next](LoopbackConnection& conn) {
      if (next < script.size())
        script[next++](conn);
    });
    // Taken before the issuance and compared after it: no hostile answer may change any store
    // file.
    const auto before = Snapshot();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Issue(LoopbackUrl(server.port()), c.code), c.expected);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(messages_.ShownTexts(), c.shown);
    // Every message of these failures carries the stop icon.
    for (const auto& shown : messages_.shown)
      EXPECT_EQ(shown.icon, MsgIcon::kStop);
    // The token must open exactly one connection per scripted reply: none when the service code is
    // refused, two when the second exchange fails.
    EXPECT_EQ(server.connections(), static_cast<int>(c.script.size()));
    EXPECT_EQ(Snapshot(), before);
    // No wait beyond the socket's bound (one silent wait at most, plus generous slack).
    EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMillis * 10));
  }
}

TEST_F(HostileServerTest, RefusedConnectionShowsTwoMessagesThenEnds) {
  const auto before = Snapshot();
  // A refused connection ends as E10, after a first message carrying the connect error number.
  EXPECT_EQ(Issue(LoopbackUrl(testing::RefusingPort()), "1001"), kIssueE10);
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[0].text, u"Connect Failed(111)");  // ECONNREFUSED
  EXPECT_EQ(messages_.shown[0].icon, MsgIcon::kNone);
  EXPECT_EQ(messages_.shown[1].text, Korean(TextId::kMsgIssueE10));
  EXPECT_EQ(messages_.shown[1].icon, MsgIcon::kStop);
  EXPECT_EQ(Snapshot(), before);
  // The issuance never reached its end.
  EXPECT_FALSE(progress_.finished);
}

TEST_F(HostileServerTest, AnIssuanceTellsOfTheClockAfterItsOwnMessage) {
  // The server's clock five minutes behind this machine's, on a refused first exchange.
  LoopbackServer server([](LoopbackConnection& c) {
    c.ReadRequestHead();
    // The server's Date is 300 seconds behind this machine, so the clock message must say the
    // handset is five minutes ahead.
    const std::time_t t = std::time(nullptr) - 300;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    c.Send(std::string("HTTP/1.0 200 OK\r\nDate: ") + date + "\r\n\r\nStatusCode=3");
  });
  EXPECT_EQ(Issue(LoopbackUrl(server.port()), "1001"), kIssueE12);
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[0].text, Korean(TextId::kMsgIssueE12));
  const std::u16string& clock = messages_.shown[1].text;
  // rfind from position 0 returns 0 only when the text starts with this prefix.
  EXPECT_EQ(clock.rfind(u"단말기 시계가 서버보다 5분 ", 0), 0u) << Utf8FromWide(clock);
  EXPECT_NE(clock.find(u"초 빠릅니다.\n"), std::u16string::npos);
  // The clock message comes after the error and carries the information icon, not stop.
  EXPECT_EQ(messages_.shown[1].icon, MsgIcon::kInformation);
}

}  // namespace
}  // namespace ravo
