#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "FakeFileSystem.h"
#include "FakeRandom.h"
#include "FixedClock.h"
#include "crypto/Base64.h"
#include "issue/Form.h"
#include "issue/KeyExchange.h"
#include "platform/Codepage.h"
#include "server/Catalogue.h"
#include "server/IssuingService.h"
#include "server/TokenLedger.h"

namespace ravo::server {
namespace {

constexpr char kHello[] =
    "ProtocolVersion=2_0&MessageCode=ClientHello&TokenName=REDIR2&OtpCaId=1001"
    "&EncAlgorithm=RSA-OAEP&EncKeySize=1024&SupportImageFormat=BMP&SupportImageSize=3";

// A reply value as the token reads it.
std::u16string ReplyValue(const std::string& reply, std::u16string_view key) {
  std::u16string value = u"<absent>";
  FindReplyValue(WideFromCp949(reply) + u"&", key, value);
  return value;
}

class IssuingServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ledger_.Open(&error)) << error;
  }

  // The token's side of a ClientHello reply: the ClientNonce query and the seed it keeps.
  std::string TokenNonce(const std::string& helloReply, std::string* seedText,
                         std::string_view code = "1001") {
    std::string message;
    std::string seed;
    EXPECT_EQ(
        BuildClientNonce(helloReply + "&", code, ByteView(hw_, 16), tokenRandom_, message, seed), 0)
        << helloReply;
    if (seedText != nullptr)
      *seedText = seed;
    return message;
  }

  std::string Replace(std::string text, const std::string& key, const std::string& value) {
    const std::size_t at = text.find("&" + key + "=") + key.size() + 2;
    const std::size_t end = text.find('&', at);
    return text.replace(at, (end == std::string::npos ? text.size() : end) - at, value);
  }

  std::size_t TokenFiles() { return files_.List("/data/tokens").size(); }

  FakeFileSystem files_;
  FixedClock clock_;
  FakeRandom serverRandom_{100};
  FakeRandom tokenRandom_{1};
  TokenLedger ledger_{files_, "/data"};
  IssuingService service_{DemoCatalogue(), ledger_, serverRandom_, clock_};
  const std::uint8_t hw_[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
};

TEST_F(IssuingServiceTest, ListsTheCatalogueInCodePage949) {
  const std::string reply =
      service_.Handle("ProtocolVersion=2_0&MessageCode=RequestServiceList&TokenName=REDIR2");
  EXPECT_EQ(ReplyValue(reply, u"StatusCode"), u"0");
  const auto demo = DemoCatalogue();
  for (std::size_t i = 0; i < demo.size(); ++i) {
    const std::u16string n = IndexedKey(u"Service", static_cast<int>(i + 1), u"");
    EXPECT_EQ(ReplyValue(reply, n + u".ID"), WideFromUtf8(demo[i].id));
    EXPECT_EQ(ReplyValue(reply, n + u".Name"), WideFromUtf8(demo[i].name));
  }
  EXPECT_EQ(ReplyValue(reply, IndexedKey(u"Service", static_cast<int>(demo.size() + 1), u".ID")),
            u"<absent>");
}

TEST_F(IssuingServiceTest, IssuesATokenWithTheSeedTheTokenDerived) {
  const std::string hello = service_.Handle(kHello);
  EXPECT_EQ(ReplyValue(hello, u"StatusCode"), u"0");
  std::string seedText;
  const std::string reply = service_.Handle(TokenNonce(hello, &seedText));
  ASSERT_EQ(ReplyValue(reply, u"StatusCode"), u"0") << reply;
  EXPECT_EQ(ReplyValue(reply, u"ServiceName"), u"라보은행");
  EXPECT_EQ(ReplyValue(reply, u"ExpireDate"), u"20301231");
  EXPECT_EQ(ReplyValue(reply, u"HelpDeskInfo"), WideFromUtf8(DemoCatalogue()[0].helpDesk));
  const std::u16string serial = ReplyValue(reply, u"OtpSN");
  ASSERT_EQ(serial.size(), kSerialDigits);
  std::string logoText = Cp949FromWide(ReplyValue(reply, u"ServiceLogo"));
  EXPECT_EQ(Base64Decode(logoText), std::optional<Bytes>(DemoCatalogue()[0].logo));

  const auto token = ledger_.Find(Cp949FromWide(serial));
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->serviceId, "1001");
  EXPECT_EQ(token->seed, *Base64Decode(seedText));
  EXPECT_TRUE(std::equal(token->hwInfo.begin(), token->hwInfo.end(), hw_));
  EXPECT_EQ(token->issuedAt, clock_.UnixMillis() / 1000);
  EXPECT_EQ(files_.Mode(ledger_.PathOf(token->serial)), std::optional<unsigned>(0600));
  EXPECT_EQ(service_.OpenSessions(), 0u);
}

TEST_F(IssuingServiceTest, RefusesWhatDoesNotFollowTheExchange) {
  // Each ClientNonce spends the session it names, so each case asks for a fresh one.
  const auto fresh = [this] { return TokenNonce(service_.Handle(kHello), nullptr); };
  const auto flipMac = [this](const std::string& nonce) {
    std::string mac = nonce.substr(nonce.find("OTPKeyVerificationMAC=") + 22);
    mac = mac.substr(0, mac.find('&'));
    mac[0] = mac[0] == 'A' ? 'B' : 'A';
    return Replace(nonce, "OTPKeyVerificationMAC", mac);
  };
  struct Case {
    const char* name;
    std::function<std::string()> query;
    IssueStatus status;
  };
  const Case cases[] = {
      {"old protocol",
       [] { return std::string("ProtocolVersion=1_0&MessageCode=ClientHello&OtpCaId=1001"); },
       IssueStatus::kBadRequest},
      {"unknown message", [] { return std::string("ProtocolVersion=2_0&MessageCode=Hello"); },
       IssueStatus::kBadRequest},
      {"unknown service", [this] { return Replace(kHello, "OtpCaId", "9999"); },
       IssueStatus::kUnknownService},
      {"other algorithm", [this] { return Replace(kHello, "EncAlgorithm", "RSA"); },
       IssueStatus::kBadRequest},
      {"unknown session", [&] { return Replace(fresh(), "SessionID", "00"); },
       IssueStatus::kSessionExpired},
      {"wrong MAC", [&] { return flipMac(fresh()); }, IssueStatus::kVerificationFailed},
      {"other service code", [&] { return Replace(fresh(), "OtpCaId", "2002"); },
       IssueStatus::kBadRequest},
      {"ciphertext that does not decrypt",
       [&] {
         return Replace(fresh(), "EncryptedClientNonce", UrlEncode(Base64Encode(Bytes(128, 7))));
       },
       IssueStatus::kBadExchangeValue},
      {"short hardware value",
       [&] { return Replace(fresh(), "HwInfo", UrlEncode(Base64Encode(Bytes(15, 1)))); },
       IssueStatus::kBadExchangeValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = service_.Handle(c.query());
    EXPECT_EQ(ReplyValue(reply, u"StatusCode"),
              WideFromUtf8(std::to_string(static_cast<int>(c.status))));
    EXPECT_NE(ReplyValue(reply, u"ErrorMessage"), u"");
    EXPECT_EQ(TokenFiles(), 0u);
  }
}

TEST_F(IssuingServiceTest, SessionsServeOnceAndExpire) {
  const std::string nonce = TokenNonce(service_.Handle(kHello), nullptr);
  EXPECT_EQ(ReplyValue(service_.Handle(nonce), u"StatusCode"), u"0");
  EXPECT_EQ(ReplyValue(service_.Handle(nonce), u"StatusCode"), u"3");
  EXPECT_EQ(TokenFiles(), 1u);

  const std::string late = TokenNonce(service_.Handle(kHello), nullptr);
  EXPECT_EQ(service_.OpenSessions(), 1u);
  clock_.Advance(kSessionLifetimeMillis);
  EXPECT_EQ(ReplyValue(service_.Handle(late), u"StatusCode"), u"3");
  EXPECT_EQ(service_.OpenSessions(), 0u);
  EXPECT_EQ(TokenFiles(), 1u);
}

TEST_F(IssuingServiceTest, EachHelloHasItsOwnKeyNonceAndSession) {
  const std::string a = service_.Handle(kHello);
  const std::string b = service_.Handle(kHello);
  for (const char16_t* key : {u"ServerNonce", u"SessionID", u"ExchangeKey.N"}) {
    SCOPED_TRACE(std::string(key, key + std::char_traits<char16_t>::length(key)));
    EXPECT_NE(ReplyValue(a, key), ReplyValue(b, key));
  }
  EXPECT_EQ(Base64Decode(Cp949FromWide(ReplyValue(a, u"ExchangeKey.N")))->size(), 128u);
}

}  // namespace
}  // namespace ravo::server
