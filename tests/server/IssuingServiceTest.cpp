// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "FakeRandom.h"
#include "FixedClock.h"
#include "SqlitePool.h"
#include "crypto/Base64.h"
#include "crypto/Random.h"
#include "issue/Form.h"
#include "issue/KeyExchange.h"
#include "platform/Codepage.h"
#include "platform/Hex.h"
#include "server/Catalogue.h"
#include "server/IssuingService.h"
#include "server/SqlConnection.h"

namespace ravo::server {
namespace {

// A ClientHello for service 1001 of the demo catalogue. Tests derive bad variants from it with
// Replace, for example OtpCaId=9999 or EncAlgorithm=RSA. ProtocolVersion comes first, so it is
// never passed to Replace.
constexpr char kHello[] =
    "ProtocolVersion=2_0&MessageCode=ClientHello&TokenName=REDIR2&OtpCaId=1001"
    "&EncAlgorithm=RSA-OAEP&EncKeySize=1024&SupportImageFormat=BMP&SupportImageSize=3";

// A reply value as the token reads it.
std::u16string ReplyValue(const std::string& reply, std::u16string_view key) {
  // The placeholder is kept when the key is not found. That lets a test tell a missing key (as at
  // the end of the catalogue) from a key with an empty value (as a blank ErrorMessage).
  std::u16string value = u"<absent>";
  // The reply is widened from code page 949, and every pair, the last included, is ended by '&'
  // before the key is searched for.
  FindReplyValue(WideFromCp949(reply) + u"&", key, value);
  return value;
}

// The service on a real SQLite database in a temporary folder, with a fixed clock and
// reproducible random bytes; exchange keys come from the background generator.
class IssuingServiceTest : public ::testing::Test {
 protected:
  // The key source is built in the initializer list from clock_ and keyRandom_. Both are declared
  // above keys_, so they are constructed first. A lifetime of 0 is the default here; SharedKeyTest
  // passes 60 seconds, after which Hellos share one key.
  explicit IssuingServiceTest(int keyLifetimeSeconds = 0, IssuerLimits limits = {})
      : keys_(clock_, keyRandom_, keyLifetimeSeconds) {
    // mkdtemp fills in the trailing XXXXXX of this writable array in place and returns it, so dir_
    // gets the real folder name.
    char pattern[] = "/tmp/ravo-service-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    // The database file sits in the temporary folder. HellosStoreTheirSharedKeyOnceAndNoSession
    // reopens the same path to count rows.
    pool_ = SqlitePool(dir_ + "/issuer.db");
    // The service holds the pool, vault, key source, random source, clock and log by reference.
    // All of them are members of this fixture that the destructor releases only after the service.
    service_ = std::make_unique<IssuingService>(DemoCatalogue(), *pool_, vault_, keys_,
                                                serverRandom_, clock_, log_, limits);
  }
  ~IssuingServiceTest() override {
    // The order matters: the service goes before the pool it uses, and the pool is closed before
    // its database file is removed with the folder.
    service_.reset();
    pool_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string Handle(std::string_view query, std::string_view client = "10.0.0.1") {
    return service_->Handle(query, client, client);
  }

  // The token's side of a ClientHello reply: the ClientNonce query and the seed it keeps.
  std::string TokenNonce(const std::string& helloReply, std::string* seedText,
                         std::string_view code = "1001") {
    std::string message;
    std::string seed;
    // BuildClientNonce returns 0 on success. EXPECT is used rather than ASSERT because this helper
    // returns a value, and the Hello reply is printed on failure. The hardware value is the 16
    // bytes of hw_, and the token's bytes come from the seeded FakeRandom.
    EXPECT_EQ(
        BuildClientNonce(helloReply + "&", code, ByteView(hw_, 16), tokenRandom_, message, seed), 0)
        << helloReply;
    if (seedText != nullptr)
      *seedText = seed;
    return message;
  }

  std::string Replace(std::string text, const std::string& key, const std::string& value) {
    // The search is for "&key=", so a key that ends another key's name does not match. at lands
    // just past '=': for "a=1&OtpCaId=1001", find gives 3, and 3+7+2=12 is where "1001" starts.
    // The key must follow an '&', so it cannot be the first pair.
    const std::size_t at = text.find("&" + key + "=") + key.size() + 2;
    const std::size_t end = text.find('&', at);
    // When the value is the last pair, it runs to the end of the text.
    return text.replace(at, (end == std::string::npos ? text.size() : end) - at, value);
  }

  std::optional<TokenRow> Token(const std::string& serial) {
    bool failed = false;
    // The failure flag is not inspected; a serial with no row shows as an empty optional.
    return pool_->Acquire()->FindToken(serial, &failed);
  }

  // Issued tokens, as the log counts them.
  std::size_t Issued() {
    std::size_t n = 0;
    std::istringstream in(logText_.str());
    for (std::string line; std::getline(in, line);)
      n += line.find(" result=issued ") != std::string::npos ? 1 : 0;
    return n;
  }

  std::string dir_;
  FixedClock clock_;
  // Session and key ids must not repeat, as a counter's bytes soon would.
  std::unique_ptr<RandomSource> serverRandomSource_ = MakeOpenSslRandom();
  std::unique_ptr<RandomSource> keyRandomSource_ = MakeOpenSslRandom();
  std::unique_ptr<RandomSource> vaultRandomSource_ = MakeOpenSslRandom();
  RandomSource& serverRandom_ = *serverRandomSource_;
  RandomSource& keyRandom_ = *keyRandomSource_;
  // Token-side bytes are seeded, so the nonce and seed the token builds are the same on every run.
  // The server side draws from OpenSSL.
  FakeRandom tokenRandom_{1};
  // A fixed 32-byte master key. A Vault with another key cannot open what this one sealed, as
  // ASessionFromAnotherMasterKeyDoesNotOpen shows.
  Vault vault_{Bytes(32, 0x5A), *vaultRandomSource_};
  ExchangeKeySource keys_;
  std::ostringstream logText_;
  Metrics metrics_;
  // The log writes into logText_. Issued() and the log checks scan it, so it must be declared, and
  // thus constructed, before log_.
  ActivityLog log_{logText_, clock_, metrics_};
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<IssuingService> service_;
  // The token's 16-byte hardware value. The issued row keeps it as hex in hwInfoHex.
  const std::uint8_t hw_[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
};

TEST_F(IssuingServiceTest, ListsTheCatalogueInCodePage949) {
  const std::string reply =
      Handle("ProtocolVersion=2_0&MessageCode=RequestServiceList&TokenName=REDIR2");
  EXPECT_EQ(ReplyValue(reply, u"StatusCode"), u"0");
  const auto demo = DemoCatalogue();
  for (std::size_t i = 0; i < demo.size(); ++i) {
    // Services are numbered from 1, so entry i of the catalogue is looked up under index i+1.
    const std::u16string n = IndexedKey(u"Service", static_cast<int>(i + 1), u"");
    EXPECT_EQ(ReplyValue(reply, n + u".ID"), WideFromUtf8(demo[i].id));
    EXPECT_EQ(ReplyValue(reply, n + u".Name"), WideFromUtf8(demo[i].name));
  }
  // No ID at one past the last index shows that the reply lists exactly the catalogue's entries.
  EXPECT_EQ(ReplyValue(reply, IndexedKey(u"Service", static_cast<int>(demo.size() + 1), u".ID")),
            u"<absent>");
}

TEST_F(IssuingServiceTest, IssuesATokenWhoseSeedIsStoredOnlySealed) {
  const std::string hello = Handle(kHello);
  EXPECT_EQ(ReplyValue(hello, u"StatusCode"), u"0");
  std::string seedText;
  const std::string reply = Handle(TokenNonce(hello, &seedText));
  ASSERT_EQ(ReplyValue(reply, u"StatusCode"), u"0") << reply;
  EXPECT_EQ(ReplyValue(reply, u"ServiceName"), u"라보은행");
  EXPECT_EQ(ReplyValue(reply, u"ExpireDate"), u"20301231");
  EXPECT_EQ(ReplyValue(reply, u"HelpDeskInfo"), WideFromUtf8(DemoCatalogue()[0].helpDesk));
  const std::string serial = Cp949FromWide(ReplyValue(reply, u"OtpSN"));
  // The serial is narrowed back to code page 949 text before its digit count and its row are
  // checked.
  ASSERT_EQ(serial.size(), kSerialDigits);
  std::string logoText = Cp949FromWide(ReplyValue(reply, u"ServiceLogo"));
  EXPECT_EQ(Base64Decode(logoText), std::optional<Bytes>(DemoCatalogue()[0].logo));

  const auto token = Token(serial);
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->service, "1001");
  EXPECT_EQ(token->hwInfoHex, ToHex(ByteView(hw_, 16)));
  // issuedAt is in seconds; the fixed clock gives milliseconds.
  EXPECT_EQ(token->issuedAt, clock_.UnixMillis() / 1000);
  const Bytes seed = *Base64Decode(seedText);
  // Neither the first 16 hex nor the first 16 Base64 characters of the seed appear in the stored
  // value, so the seed is not kept in plain form.
  EXPECT_EQ(token->sealedSeed.find(ToHex(seed).substr(0, 16)), std::string::npos);
  EXPECT_EQ(token->sealedSeed.find(seedText.substr(0, 16)), std::string::npos);
  EXPECT_EQ(vault_.Open(token->sealedSeed, SeedContext(serial)), std::optional<Bytes>(seed));
  // Sealed for this serial: it does not open as another's.
  EXPECT_FALSE(vault_.Open(token->sealedSeed, SeedContext("000000000000")).has_value());
  EXPECT_EQ(token->sessionDigest.size(), 64u);
  EXPECT_NE(logText_.str().find(" issue serial=" + serial +
                                " service=1001 result=issued "
                                "client=10.0.0.1\n"),
            std::string::npos)
      << logText_.str();
  // The log also holds no piece of the seed.
  EXPECT_EQ(logText_.str().find(seedText.substr(0, 16)), std::string::npos);
}

TEST_F(IssuingServiceTest, RefusesWhatDoesNotFollowTheExchange) {
  // Each ClientNonce spends the session it names, so each case asks for a fresh one.
  const auto fresh = [this] { return TokenNonce(Handle(kHello), nullptr); };
  const auto flipMac = [this](const std::string& nonce) {
    // 22 is the length of "OTPKeyVerificationMAC=", so mac starts at the value.
    std::string mac = nonce.substr(nonce.find("OTPKeyVerificationMAC=") + 22);
    mac = mac.substr(0, mac.find('&'));
    // A base64 character, not one of a "%2B" escape: the value must still decode, to a wrong MAC.
    std::size_t i = 0;
    // Each percent escape is three characters wide, so they are stepped over whole.
    while (mac[i] == '%')
      i += 3;
    mac[i] = mac[i] == 'A' ? 'B' : 'A';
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
      {"session with one byte changed",
       [&] {
         std::string nonce = fresh();
         // "SessionID=" is 10 characters, so +20 lands ten characters into the value.
         const std::size_t at = nonce.find("SessionID=") + 20;
         nonce[at] = nonce[at] == 'A' ? 'B' : 'A';
         return nonce;
       },
       IssueStatus::kSessionExpired},
      // Other spellings of the same bytes: the other Base64 alphabet, and a '+' that the form
      // makes a space (which the token's Base64 reads as '+').
      {"session letter in the other Base64 alphabet",
       [&] {
         std::string nonce = fresh();
         // Position +10 is the first character of the value.
         nonce[nonce.find("SessionID=") + 10] = '/';
         return nonce;
       },
       IssueStatus::kSessionExpired},
      {"session letter as a form's space",
       [&] {
         std::string nonce = fresh();
         nonce[nonce.find("SessionID=") + 10] = '+';
         return nonce;
       },
       IssueStatus::kSessionExpired},
      {"wrong MAC", [&] { return flipMac(fresh()); }, IssueStatus::kVerificationFailed},
      {"other service code", [&] { return Replace(fresh(), "OtpCaId", "2002"); },
       IssueStatus::kBadRequest},
      {"ciphertext that does not decrypt",
       [&] {
         // 128 bytes, the size of the 1024-bit exchange modulus, so the length is right but the
         // content is not a ciphertext of the key.
         return Replace(fresh(), "EncryptedClientNonce", UrlEncode(Base64Encode(Bytes(128, 7))));
       },
       IssueStatus::kBadExchangeValue},
      {"short hardware value",
       [&] { return Replace(fresh(), "HwInfo", UrlEncode(Base64Encode(Bytes(15, 1)))); },
       IssueStatus::kBadExchangeValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = Handle(c.query());
    // The expected code is the enum's integer written as decimal text.
    EXPECT_EQ(ReplyValue(reply, u"StatusCode"),
              WideFromUtf8(std::to_string(static_cast<int>(c.status))));
    EXPECT_NE(ReplyValue(reply, u"ErrorMessage"), u"");
    // Issued() stays 0 after every case, so no refusal writes an issue line.
    EXPECT_EQ(Issued(), 0u);
  }
}

TEST_F(IssuingServiceTest, SessionsIssueOnceAndExpire) {
  const std::string nonce = TokenNonce(Handle(kHello), nullptr);
  EXPECT_EQ(ReplyValue(Handle(nonce), u"StatusCode"), u"0");
  // The same ClientNonce again, or another one on the same session: nothing more is issued.
  EXPECT_EQ(ReplyValue(Handle(nonce), u"StatusCode"), u"3");
  EXPECT_EQ(Issued(), 1u);

  const std::string hello = Handle(kHello);
  const std::string late = TokenNonce(hello, nullptr);
  // Advancing by exactly the lifetime is already enough for the session to be refused.
  clock_.Advance(IssuerLimits{}.sessionLifetimeMillis);
  EXPECT_EQ(ReplyValue(Handle(late), u"StatusCode"), u"3");
  EXPECT_EQ(Issued(), 1u);
}

TEST_F(IssuingServiceTest, AHelloWritesNothingAndItsSessionFitsTheToken) {
  const std::string hello = Handle(kHello);
  const std::u16string session = ReplyValue(hello, u"SessionID");
  // URL-safe as it is: the token copies it into its ClientNonce without encoding it.
  EXPECT_EQ(session.find_first_not_of(
                u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::u16string::npos)
      << Cp949FromWide(session);
  // The token's ClientNonce buffer holds 999 characters.
  EXPECT_LT(TokenNonce(hello, nullptr).size(), 999u);
}

TEST_F(IssuingServiceTest, ASessionFromAnotherMasterKeyDoesNotOpen) {
  const std::string nonce = TokenNonce(Handle(kHello), nullptr);
  Vault other{Bytes(32, 0x6B), *vaultRandomSource_};
  // It shares this fixture's database, key source and log, but seals with another master key.
  IssuingService elsewhere(DemoCatalogue(), *pool_, other, keys_, serverRandom_, clock_, log_);
  EXPECT_EQ(ReplyValue(elsewhere.Handle(nonce, "10.0.0.1", "10.0.0.1"), u"StatusCode"), u"3");
  // The refusal by the other service did not spend the session: this service still issues on it.
  EXPECT_EQ(ReplyValue(Handle(nonce), u"StatusCode"), u"0");
}

TEST_F(IssuingServiceTest, EachHelloHasItsOwnNonceAndSessionAndHereItsOwnKey) {
  const std::string a = Handle(kHello);
  const std::string b = Handle(kHello);
  for (const char16_t* key : {u"ServerNonce", u"SessionID", u"ExchangeKey.N"}) {
    SCOPED_TRACE(std::string(key, key + std::char_traits<char16_t>::length(key)));
    EXPECT_NE(ReplyValue(a, key), ReplyValue(b, key));
  }
  // The exchange modulus decodes to 128 bytes, a 1024-bit key as EncKeySize asks.
  EXPECT_EQ(Base64Decode(Cp949FromWide(ReplyValue(a, u"ExchangeKey.N")))->size(), 128u);
}

TEST_F(IssuingServiceTest, OneClientBeginsOnlyItsShareOfExchangesAMinute) {
  const int budget = IssuerLimits{}.exchangesPerMinute;
  for (int i = 0; i < budget; ++i)
    ASSERT_EQ(ReplyValue(Handle(kHello, "10.9.9.9"), u"StatusCode"), u"0") << i;
  const std::string refused = Handle(kHello, "10.9.9.9");
  EXPECT_EQ(ReplyValue(refused, u"StatusCode"), u"6");
  EXPECT_EQ(ReplyValue(refused, u"ErrorMessage"), u"발급 서버 혼잡");
  EXPECT_NE(logText_.str().find("result=too_many_exchanges client=10.9.9.9"), std::string::npos);
  // Everyone else is still served, and the client is again as its budget refills.
  EXPECT_EQ(ReplyValue(Handle(kHello, "10.0.0.2"), u"StatusCode"), u"0");
  // One slot comes back every 60000/budget milliseconds. With a budget of 30, for example, the
  // advance is 2001 ms, one millisecond past one slot.
  clock_.Advance(60'000 / budget + 1);
  EXPECT_EQ(ReplyValue(Handle(kHello, "10.9.9.9"), u"StatusCode"), u"0");
  // Only one slot was refilled, so the next Hello is refused again.
  EXPECT_EQ(ReplyValue(Handle(kHello, "10.9.9.9"), u"StatusCode"), u"6");
}

// With a key lifetime, the ClientHellos of that time share one key; each still has its own
// nonce and session, and a later one gets a new key.
class SharedKeyTest : public IssuingServiceTest {
 protected:
  // Keys live 60 seconds.
  SharedKeyTest() : IssuingServiceTest(60) {}
};

TEST_F(SharedKeyTest, HellosWithinTheLifetimeShareTheKeyButNotTheNonce) {
  const std::string a = Handle(kHello);
  const std::string b = Handle(kHello);
  EXPECT_EQ(ReplyValue(a, u"ExchangeKey.N"), ReplyValue(b, u"ExchangeKey.N"));
  EXPECT_NE(ReplyValue(a, u"ServerNonce"), ReplyValue(b, u"ServerNonce"));
  EXPECT_NE(ReplyValue(a, u"SessionID"), ReplyValue(b, u"SessionID"));
  std::string seedA;
  std::string seedB;
  const std::string nonceA = TokenNonce(a, &seedA);
  const std::string nonceB = TokenNonce(b, &seedB);
  EXPECT_NE(seedA, seedB);
  // The nonces are handled in the reverse order of their Hellos; each session stands on its own.
  EXPECT_EQ(ReplyValue(Handle(nonceB), u"StatusCode"), u"0");
  EXPECT_EQ(ReplyValue(Handle(nonceA), u"StatusCode"), u"0");

  // A full 60-second lifetime later, the shared key has been replaced.
  clock_.Advance(60'000);
  const std::string later = Handle(kHello);
  EXPECT_NE(ReplyValue(later, u"ExchangeKey.N"), ReplyValue(a, u"ExchangeKey.N"));
}

TEST_F(SharedKeyTest, HellosStoreTheirSharedKeyOnceAndNoSession) {
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(ReplyValue(Handle(kHello), u"StatusCode"), u"0");
  std::string error;
  // A second, separate connection to the issuer's file reads what the service wrote.
  const auto sql = ConnectSqlite(dir_ + "/issuer.db", &error);
  ASSERT_TRUE(sql) << error;
  const auto count = [&](const std::string& query) {
    const SqlResult r = sql->Exec(query);
    EXPECT_TRUE(r.ok) << r.error;
    // "?" stands for a failed query or one with no rows. A NULL cell reads as "".
    return r.ok && !r.rows.empty() ? r.rows[0][0].value_or("") : std::string("?");
  };
  // Five Hellos under one key lifetime leave one key row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exchange_keys"), "1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tokens"), "0");
  // No table named sessions exists, so nothing per session is written to the database.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sessions'"), "0");
}

}  // namespace
}  // namespace ravo::server
