// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "crypto/Base64.h"
#include "crypto/Rsa.h"
#include "issue/Form.h"
#include "issue/KeyExchange.h"

namespace ravo {
namespace {

// Reproducible bytes: a counter, so that two draws never repeat.
class CountingRandom : public RandomSource {
 public:
  // Fill continues from where the previous call stopped, so the OAEP padding drawn for one
  // encryption differs from the padding drawn for the next.
  void Fill(std::uint8_t* out, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = next_++;
  }

 private:
  // Starts at 1, so the first byte handed out is 1 and later calls carry on counting.
  std::uint8_t next_ = 1;
};

// Known answer, computed apart from this code base: server nonce 01..10, client nonce 20 x AA,
// N = 00 C3 5F 11 (leading zero kept), E = 01 00 01.
constexpr char kServerNonce[] = "AQIDBAUGBwgJCgsMDQ4PEA==";
constexpr char kClientNonce[] = "qqqqqqqqqqqqqqqqqqqqqqqqqqo=";
constexpr char kN[] = "AMNfEQ==";
constexpr char kE[] = "AQAB";
constexpr char kSeed[] =
    "WgJxf26uMqxCZlAnQhSQ6vPM3m3TCmuRsxy16kOdVUjbOV50uM1N27V4c4YVSOxXIlQrd4HSgNVu7yRPrTZ2UQ==";
constexpr char kMac[] =
    "KxEbKz6MdnChAQ1qIdXwZcvdkA94amfpdabe7oE/SFIXXPlMdNZWH5nPpQs5wNhssoAjq2PDZSJOU0DxSghNxA==";

TEST(ServiceCodeTest, AcceptsOneToTenLettersOrDigits) {
  const std::pair<std::string, bool> cases[] = {
      {"1234", true},
      {"A", true},
      {"abcDEF7890", true},
      {"", false},
      {"abcDEF78901", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"a.b", false},
      {"12 4", false},
      {"12%34", false},
      {std::string("12\0"
                   "4",
                   4),
       false},
      {"\xC7\xD1", false},
      {"a&b=c", false},
  };
  for (const auto& [code, valid] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(IsValidServiceCode(code), valid);
  }
}

TEST(ClientHelloTest, IsTheFixedTextWithTheCodeVerbatim) {
  EXPECT_EQ(BuildClientHello("0042"),
            "ProtocolVersion=2_0&MessageCode=ClientHello&TokenName=REDIR2&OtpCaId=0042"
            "&EncAlgorithm=RSA-OAEP&EncKeySize=1024&SupportImageFormat=BMP&SupportImageSize=3");
}

// Known-answer check: the seed text must equal kSeed exactly, which is 64 bytes written as 88
// Base64 characters with "==" padding.
TEST(DeriveOtpSeedTest, MatchesTheKnownAnswer) {
  EXPECT_EQ(DeriveOtpSeed(kServerNonce, kClientNonce, kN, kE), std::optional<std::string>(kSeed));
}

// N with and without its leading zero byte is the same number, yet the seed must change, so the
// derivation depends on N's encoded bytes and not on its numeric value alone.
TEST(DeriveOtpSeedTest, EveryInputByteCounts) {
  const std::string seed = *DeriveOtpSeed(kServerNonce, kClientNonce, kN, kE);
  struct Case {
    const char* name;
    const char* serverNonce;
    const char* clientNonce;
    const char* n;
    const char* e;
  };
  // Each case changes a single input against the known answer: one nonce byte, N's leading zero
  // byte, or E.
  const Case cases[] = {
      {"server nonce", "AQIDBAUGBwgJCgsMDQ4PEQ==", kClientNonce, kN, kE},
      {"client nonce", kServerNonce, "qqqqqqqqqqqqqqqqqqqqqqqqqqs=", kN, kE},
      {"N without its leading zero", kServerNonce, kClientNonce, "w18R", kE},
      {"E", kServerNonce, kClientNonce, kN, "AQAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto other = DeriveOtpSeed(c.serverNonce, c.clientNonce, c.n, c.e);
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(*other, seed);
    // Every derived seed has the same size; 88 Base64 characters hold 64 bytes.
    EXPECT_EQ(other->size(), 88u);
  }
}

// "=" alone does not decode, and "QUJD=" is a complete four-character group followed by a stray
// pad; one bad input is enough for nullopt instead of a seed.
TEST(DeriveOtpSeedTest, RefusesValuesThatDoNotDecode) {
  EXPECT_FALSE(DeriveOtpSeed("=", kClientNonce, kN, kE).has_value());
  EXPECT_FALSE(DeriveOtpSeed(kServerNonce, kClientNonce, "QUJD=", kE).has_value());
}

// The MAC depends only on the seed text. A seed derived with a different E gives a different MAC,
// and text that is not a usable seed gives nullopt.
TEST(KeyVerificationMacTest, DependsOnTheSeedAlone) {
  EXPECT_EQ(ComputeKeyVerificationMac(kSeed), std::optional<std::string>(kMac));
  const auto other =
      ComputeKeyVerificationMac(*DeriveOtpSeed(kServerNonce, kClientNonce, kN, "AQAD"));
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(*other, kMac);
  EXPECT_FALSE(ComputeKeyVerificationMac("QUJD").has_value());  // three bytes are no seed
  // Text that does not decode at all is refused as well.
  EXPECT_FALSE(ComputeKeyVerificationMac("=").has_value());
}

// One private key is generated for the whole suite and shared by every test in it. Each test gets
// its own CountingRandom, so padding bytes start again at 1.
class WithRsaKey : public ::testing::Test {
 protected:
  // The key lives on the heap from here until TearDownTestSuite deletes it.
  static void SetUpTestSuite() { key_ = new RsaPrivateKey(*RsaPrivateKey::Generate(1024)); }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }

  // N and E as Base64 text, the form in which a server reply carries them.
  static std::string NText() { return Base64Encode(key_->Modulus()); }
  static std::string EText() { return Base64Encode(key_->PublicExponent()); }

  // Builds a successful first reply with a trailing "&". The Base64 values are URL-encoded because
  // they may contain '+', '/' or '='. sessionId goes in unescaped, so tests can pass ids that are
  // already escaped.
  static std::string FirstReply(const std::string& sessionId) {
    return "StatusCode=0&ServerNonce=" + UrlEncode(kServerNonce) + "&SessionID=" + sessionId +
           "&ExchangeKey.N=" + UrlEncode(NText()) + "&ExchangeKey.E=" + UrlEncode(EText()) + "&";
  }

  static RsaPrivateKey* key_;
  CountingRandom random_;
};

RsaPrivateKey* WithRsaKey::key_ = nullptr;

// A 1024-bit key gives 128 bytes of ciphertext. 128 = 42·3 + 2, so Base64 needs 43 groups, which
// is 172 characters ending in exactly one '='. Decrypting with the private key must give back the
// 20 nonce bytes.
TEST_F(WithRsaKey, EncryptedNonceDecryptsToTheNonceBytes) {
  const auto encrypted = EncryptClientNonce(kClientNonce, NText(), EText(), random_);
  ASSERT_TRUE(encrypted.has_value());
  EXPECT_EQ(encrypted->size(), 172u);
  EXPECT_EQ(encrypted->back(), '=');
  EXPECT_NE((*encrypted)[170], '=');
  const auto plain = key_->OaepDecrypt(*Base64Decode(*encrypted));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, *Base64Decode(kClientNonce));
}

// An empty N, the 4-byte known-answer N, an N that does not decode, and an even modulus are all
// refused before any encryption happens.
TEST_F(WithRsaKey, EncryptionRefusesKeysThatCannotCarryTheNonce) {
  EXPECT_FALSE(EncryptClientNonce(kClientNonce, "", EText(), random_).has_value());
  EXPECT_FALSE(EncryptClientNonce(kClientNonce, kN, kE, random_).has_value());  // 4 bytes
  EXPECT_FALSE(EncryptClientNonce(kClientNonce, "=", EText(), random_).has_value());
  // Clearing the lowest bit of the last byte makes the real modulus even while keeping its length,
  // so only the parity check can refuse it.
  Bytes even = key_->Modulus();
  even.back() &= 0xFE;
  EXPECT_FALSE(EncryptClientNonce(kClientNonce, Base64Encode(even), EText(), random_).has_value());
}

// The ClientNonce text split into its pairs (values still encoded), with their order.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // The loop uses "<=" so that empty text, and a segment after a trailing '&', each still yield a
  // pair. For example "a=1&" gives ("a","1") then ("",""), which a size check against the expected
  // keys would catch.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string pair = text.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    // A pair without '=' gets an empty value. Only the first '=' splits, because padding inside
    // values arrives as "%3D".
    pairs.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
    start = end + 1;
  }
  return pairs;
}

// Plays both sides. It builds ClientNonce from a fixture reply, then does what the server does: it
// decrypts the nonce with the private key, derives the seed again, and checks that it equals
// seedText and that the MAC matches.
TEST_F(WithRsaKey, ClientNonceCarriesWhatTheServerNeedsToDeriveTheSameSeed) {
  // 16 bytes encode to 24 Base64 characters ending in "==", which URL-encoding turns into the
  // "%3D%3D" checked below.
  const std::uint8_t hw[16] = {0x00, 0xFB, 0xFF, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3E};
  std::string message;
  std::string seedText;
  // 0 means success; the refusal codes are checked in the next test.
  ASSERT_EQ(
      BuildClientNonce(FirstReply("S3ss10n"), "0042", ByteView(hw, 16), random_, message, seedText),
      0);
  const auto pairs = Pairs(message);
  const std::vector<std::string> keys = {
      "ProtocolVersion", "MessageCode",          "TokenName",
      "OtpCaId",         "SupportImageFormat",   "SupportImageSize",
      "SessionID",       "EncryptedClientNonce", "OTPKeyVerificationMAC",
      "HwInfo"};
  // The fields must appear in exactly this order, not just all be present.
  ASSERT_EQ(pairs.size(), keys.size()) << message;
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(pairs[i].first, keys[i]);
    values[pairs[i].first] = pairs[i].second;
  }
  EXPECT_EQ(values["ProtocolVersion"], "2_0");
  EXPECT_EQ(values["MessageCode"], "ClientNonce");
  EXPECT_EQ(values["TokenName"], "REDIR2");
  EXPECT_EQ(values["OtpCaId"], "0042");
  EXPECT_EQ(values["SupportImageFormat"], "BMP");
  EXPECT_EQ(values["SupportImageSize"], "3");
  EXPECT_EQ(values["SessionID"], "S3ss10n");
  EXPECT_EQ(values["HwInfo"], UrlEncode(Base64Encode(ByteView(hw, 16))));
  EXPECT_EQ(values["HwInfo"].substr(values["HwInfo"].size() - 6), "%3D%3D");

  // The server's side: decrypt the nonce, derive the seed, check the MAC.
  const std::string encrypted = values["EncryptedClientNonce"];
  // The 172-character ciphertext ends in one '=', and that pad arrives escaped.
  EXPECT_EQ(encrypted.substr(encrypted.size() - 3), "%3D");
  std::string decoded = encrypted;
  const auto nonce = key_->OaepDecrypt(*Base64Decode(UrlDecode(decoded)));
  ASSERT_TRUE(nonce.has_value());
  ASSERT_EQ(nonce->size(), 20u);
  // The server side re-encodes the decrypted nonce in Base64 and uses the same N and E text that
  // the reply carried.
  const auto serverSeed = DeriveOtpSeed(kServerNonce, Base64Encode(*nonce), NText(), EText());
  EXPECT_EQ(serverSeed, std::optional<std::string>(seedText));
  std::string mac = values["OTPKeyVerificationMAC"];
  EXPECT_EQ(UrlDecode(mac), *ComputeKeyVerificationMac(seedText));
}

// Every refusal must return its own code and leave both output strings as they were.
TEST_F(WithRsaKey, RefusesFirstRepliesItCannotGoOnWith) {
  const std::string good = FirstReply("abc");
  // Renaming the key to "X"+key keeps the reply well formed while hiding that field. This needs
  // each key to follow a '&', which holds even for ServerNonce because it comes after
  // "StatusCode=0&".
  auto without = [&good](const std::string& key) {
    std::string reply = good;
    const std::size_t at = reply.find("&" + key + "=");
    // at + 1 skips the '&' itself.
    reply.replace(at + 1, key.size(), "X" + key);
    return reply;
  };
  struct Case {
    const char* name;
    std::string reply;
    int expected;
  };
  const Case cases[] = {
      {"no ServerNonce", without("ServerNonce"), kNonceMissingValue},
      {"no SessionID", without("SessionID"), kNonceMissingValue},
      {"no ExchangeKey.N", without("ExchangeKey.N"), kNonceMissingValue},
      {"no ExchangeKey.E", without("ExchangeKey.E"), kNonceMissingValue},
      {"N that does not decode",
       "ServerNonce=AQID&SessionID=a&ExchangeKey.N=%3D&ExchangeKey.E=AQAB&", kNonceBadValue},
      {"N too short to encrypt",
       "ServerNonce=AQID&SessionID=a&ExchangeKey.N=AMNfEQ&ExchangeKey.E=AQAB&", kNonceBadValue},
      {"server nonce that does not decode",
       "ServerNonce=%3D&SessionID=a&ExchangeKey.N=" + UrlEncode(NText()) + "&ExchangeKey.E=AQAB&",
       kNonceBadValue},
      {"session id with a space", FirstReply("a+b"), kNonceBadValue},
      {"session id with a line break", FirstReply("a%0D%0AHost:x"), kNonceBadValue},
      {"session id of 5000 characters", FirstReply(std::string(5000, 's')), kNonceTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sentinel values that show whether a refusal wrote to either output.
    std::string message = "unchanged";
    std::string seedText = "unchanged";
    // An empty hardware view is enough, since every case is refused before it would be used.
    EXPECT_EQ(BuildClientNonce(c.reply, "0042", ByteView(), random_, message, seedText),
              c.expected);
    EXPECT_EQ(message, "unchanged");
    EXPECT_EQ(seedText, "unchanged");
  }
}

}  // namespace
}  // namespace ravo
