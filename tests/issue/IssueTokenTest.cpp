// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FakeRandom.h"
#include "FixedClock.h"
#include "Korean.h"
#include "RecordingMessageBoxes.h"
#include "ScriptedSockets.h"
#include "crypto/Base64.h"
#include "crypto/Rsa.h"
#include "device/HwInfo.h"
#include "issue/Form.h"
#include "issue/IssueToken.h"
#include "issue/KeyExchange.h"
#include "platform/Codepage.h"
#include "store/TokenStore.h"

namespace ravo {
namespace {

using testing::FakeDataConnection;
using testing::RecordingMessageBoxes;
using testing::ScriptedSockets;

// kServerNonce is URL-encoded into the first reply and passed unchanged to DeriveOtpSeed when the
// seed is recomputed.
constexpr char kUrl[] = "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2";
constexpr char kStoreDir[] = "/ravo/res";
constexpr char kIconDir[] = "/ravo/ico";
constexpr char kPin[] = "902741";
constexpr char kServerNonce[] = "c2VydmVyIG5vbmNlIGJ5dGVz";
// Every scripted reply starts with this header block, so only the body differs between cases.
const std::string kOk = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// Each callback is logged by name, so a test can compare the exact order of progress events.
class RecordingProgress : public IssuanceProgress {
 public:
  std::vector<std::string> events;
  void InvalidateScreen() override { events.push_back("screen"); }
  void StepProgress() override { events.push_back("step"); }
  void RepaintBar() override { events.push_back("bar"); }
  void InvalidatePercentText() override { events.push_back("percent"); }
  void MarkFinished() override { events.push_back("finished"); }
};

// The value of a pair in a request line's query, still encoded.
std::string QueryValue(const std::string& request, const std::string& key) {
  // Only keys that follow "&" are found, so the first pair after "?" reads as "<absent>". The
  // value ends at the next "&" or at the end of the request line. For "&SessionID=S3ss1on&", start
  // skips the key plus its "&" and "=".
  const std::size_t lineEnd = request.find(" HTTP/1.0\r\n");
  const std::string line = request.substr(0, lineEnd);
  const std::size_t at = line.find("&" + key + "=");
  if (at == std::string::npos)
    return "<absent>";
  const std::size_t start = at + key.size() + 2;
  const std::size_t end = line.find('&', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class IssueTokenTest : public ::testing::Test {
 protected:
  // One 1024-bit key is shared by every test in the suite. Its public half goes into the first
  // reply, and its private half decrypts the client nonce the token sends.
  static void SetUpTestSuite() { key_ = new RsaPrivateKey(*RsaPrivateKey::Generate(1024)); }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }

  // The adapter feeds HwInfo. The PIN and the two empty saved lists give the store the state in
  // which issuing begins.
  void SetUp() override {
    files_.AddDirectory("/ravo");
    files_.AddDirectory(kStoreDir);
    adapters_.Add(2, "eth0", {0x00, 0x1C, 0x42, 0x0A, 0x0B, 0x0C});
    // A registered PIN and the two empty lists, as after the first start.
    ASSERT_EQ(store_.RegisterPin(PinKey(std::string_view(kPin))), 0);
    ASSERT_EQ(store_.SaveKeys(PinKey(std::string_view(kPin))), 0);
    ASSERT_EQ(store_.SaveServices(PinKey(std::string_view(kPin))), 0);
  }

  // The session ID is a parameter so a case can send an oversized one. Modulus and exponent are
  // Base64-encoded and then URL-encoded, the form FindFormValue decodes.
  static std::string FirstBody(const std::string& sessionId = "S3ss1on") {
    return "StatusCode=0&ServerNonce=" + UrlEncode(kServerNonce) + "&SessionID=" + sessionId +
           "&ExchangeKey.N=" + UrlEncode(Base64Encode(key_->Modulus())) +
           "&ExchangeKey.E=" + UrlEncode(Base64Encode(key_->PublicExponent()));
  }

  // Name "한빛은행", help desk "고객센터 1588-0000".
  static std::string SecondBody() {
    // The name and help desk are sent as escaped code-page bytes. The logo is Base64 of plain
    // text, so the saved file can be compared as text.
    return "StatusCode=0&ServiceName=%C7%D1%BA%FB%C0%BA%C7%E0&OtpSN=000123456789"
           "&HelpDeskInfo=%B0%ED%B0%B4%BC%BE%C5%CD+1588-0000&ExpireDate=20301231"
           "&ServiceLogo=" +
           UrlEncode(Base64Encode(AsBytes("BM logo bytes")));
  }

  int Issue(std::string_view code = "1234") {
    return IssueToken(platform_, messages_, kUrl, code, PinKey(std::string_view(kPin)), store_,
                      progress_);
  }

  std::optional<Bytes> File(const std::string& name) const {
    return files_.Contents(std::string(kStoreDir) + "/" + name);
  }

  static RsaPrivateKey* key_;
  FakeFileSystem files_;
  FakeNetAdapters adapters_;
  FixedClock clock_;
  FakeRandom random_{7};
  ScriptedSockets sockets_;
  FakeDataConnection data_;
  // platform_ and store_ take references to members declared above them. Members are built in
  // declaration order, so moving these lines higher would hand over members not yet constructed.
  Platform platform_{files_, clock_, adapters_, random_, sockets_, data_};
  TokenStore store_{files_, adapters_, clock_, kStoreDir, kIconDir};
  RecordingMessageBoxes messages_;
  RecordingProgress progress_;
};

RsaPrivateKey* IssueTokenTest::key_ = nullptr;

// This is the full success path: two connections, the client hello and then the ClientNonce
// request. The test then recomputes, on the server's side, the seed and MAC the token must have
// used.
TEST_F(IssueTokenTest, StoresTheSeedTheServerDerivesAndTheServiceData) {
  sockets_.AddReply(kOk + FirstBody());
  sockets_.AddReply(kOk + SecondBody());
  ASSERT_EQ(Issue("1234"), 0);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(progress_.events,
            (std::vector<std::string>{"screen", "step", "bar", "screen", "step", "bar", "step",
                                      "bar", "percent", "step", "bar", "percent", "step", "bar",
                                      "percent", "finished"}));

  ASSERT_EQ(sockets_.logs.size(), 2u);
  const std::string& hello = sockets_.logs[0]->sent;
  EXPECT_EQ(hello.substr(0, hello.find("\r\n")),
            "GET /RAVO/KeyExchangeServletV2?" + BuildClientHello("1234") + " HTTP/1.0");
  const std::string& nonce = sockets_.logs[1]->sent;
  EXPECT_EQ(nonce.rfind("GET /RAVO/KeyExchangeServletV2?ProtocolVersion=2_0&MessageCode=ClientNonce"
                        "&TokenName=REDIR2&OtpCaId=1234&",
                        0),
            0u);
  EXPECT_EQ(QueryValue(nonce, "SessionID"), "S3ss1on");

  // What the issuing side computes from the request it received.
  std::string encrypted = QueryValue(nonce, "EncryptedClientNonce");
  // EncryptedClientNonce is URL-decoded, then Base64-decoded, then OAEP-decrypted with the suite's
  // private key.
  const auto clientNonce = key_->OaepDecrypt(*Base64Decode(UrlDecode(encrypted)));
  ASSERT_TRUE(clientNonce.has_value());
  const auto seedText =
      DeriveOtpSeed(kServerNonce, Base64Encode(*clientNonce), Base64Encode(key_->Modulus()),
                    Base64Encode(key_->PublicExponent()));
  ASSERT_TRUE(seedText.has_value());
  std::string mac = QueryValue(nonce, "OTPKeyVerificationMAC");
  EXPECT_EQ(UrlDecode(mac), *ComputeKeyVerificationMac(*seedText));
  // Hardware info is recomputed from the same fakes, so the sent HwInfo must match it byte for
  // byte.
  std::uint8_t hw[kHwInfoSize] = {};
  ASSERT_EQ(HwInfo(files_, adapters_, clock_, kStoreDir, hw), 0);
  EXPECT_EQ(QueryValue(nonce, "HwInfo"), UrlEncode(Base64Encode(ByteView(hw, kHwInfoSize))));

  // Read back through a store of its own, as the next start would.
  TokenStore reread(files_, adapters_, clock_, kStoreDir, kIconDir);
  ASSERT_EQ(reread.LoadKeys(PinKey(std::string_view(kPin))), 0);
  ASSERT_EQ(reread.LoadServices(PinKey(std::string_view(kPin))), 0);
  KeyRecord key{};
  ASSERT_EQ(reread.FindKey("1234", key), 0);
  const Bytes seed = *Base64Decode(*seedText);
  EXPECT_EQ(Bytes(KeySeed(key).begin(), KeySeed(key).end()), seed);
  EXPECT_EQ(KeyOtpSN(key), "000123456789");
  EXPECT_EQ(KeyExpireDate(key), "20301231");
  ServiceRecord service{};
  ASSERT_EQ(reread.FindService("1234", service), 0);
  EXPECT_EQ(WideFromCp949(ServiceNameOf(service)), u"한빛은행");
  EXPECT_EQ(WideFromCp949(HelpDeskInfoOf(service)), u"고객센터 1588-0000");
  // The logo is written to the icon folder under the service code with a ".bmp" ending.
  const auto logo = files_.Contents(std::string(kIconDir) + "/1234.bmp");
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(AsText(*logo), "BM logo bytes");
}

// A 39-character name and a 19-character expiry date are kept. A 20-character serial is stored
// empty, and so is the missing help desk. "%3D" decodes to text that is not valid Base64.
TEST_F(IssueTokenTest, FieldsThatDoNotFitAreLeftEmptyAndAbsentOnesToo) {
  const std::string name39(39, 'n');
  const std::string sn20(20, '7');
  sockets_.AddReply(kOk + FirstBody());
  sockets_.AddReply(kOk + "StatusCode=0&ServiceName=" + name39 + "&OtpSN=" + sn20 +
                    "&ExpireDate=" + std::string(19, '2') + "&ServiceLogo=%3D");
  ASSERT_EQ(Issue("77"), 0);
  KeyRecord key{};
  ServiceRecord service{};
  ASSERT_EQ(store_.FindKey("77", key), 0);
  ASSERT_EQ(store_.FindService("77", service), 0);
  EXPECT_EQ(ServiceNameOf(service), name39);
  EXPECT_EQ(HelpDeskInfoOf(service), "");
  EXPECT_EQ(KeyOtpSN(key), "");
  EXPECT_EQ(KeyExpireDate(key), std::string(19, '2'));
  // A logo that does not decode writes no file.
  EXPECT_FALSE(files_.Exists(std::string(kIconDir) + "/77.bmp"));
}

// Codes with a path character or more than 10 characters fail before any connection. A
// first-exchange rejection wraps the server text in a sentence, while a second-exchange one shows
// the text alone. In each case the last box carries the stop icon.
TEST_F(IssueTokenTest, EveryFailureShowsItsMessageAndLeavesTheStoreAsItWas) {
  const std::string reject = kOk + "StatusCode=5&ErrorMessage=%C1%A1%B0%CB+%C1%DF";
  struct Case {
    const char* name;
    std::string code;
    std::vector<std::optional<std::string>> replies;  // nothing: refused
    int expected;
    std::vector<std::u16string> shown;
    std::size_t connects;
  };
  const std::u16string wrapped =
      u"RAVO 키발급 중 오류(점검 중)가 발생하였습니다. 잠시후 다시 시도해 주세요.";
  const Case cases[] = {
      {"bad code", "../x", {}, kIssueBadServiceCode, {Korean(TextId::kMsgBadServiceCode)}, 0},
      {"code too long",
       "12345678901",
       {},
       kIssueBadServiceCode,
       {Korean(TextId::kMsgBadServiceCode)},
       0},
      {"first refused",
       "1234",
       {std::nullopt},
       kIssueE10,
       {u"Connect Failed(111)", Korean(TextId::kMsgIssueE10)},
       1},
      {"first empty", "1234", {kOk}, kIssueE10, {Korean(TextId::kMsgIssueE10)}, 1},
      {"first status 00",
       "1234",
       {kOk + "StatusCode=00&ErrorMessage="},
       kIssueE12,
       {Korean(TextId::kMsgIssueE12)},
       1},
      {"first without status",
       "1234",
       {kOk + FirstBody().substr(13)},
       kIssueE12,
       {Korean(TextId::kMsgIssueE12)},
       1},
      {"first rejected with text", "1234", {reject}, kIssueRejectedHello, {wrapped}, 1},
      {"first without exchange key",
       "1234",
       {kOk + FirstBody().substr(0, FirstBody().find("&ExchangeKey.E"))},
       kIssueE12,
       {Korean(TextId::kMsgIssueE12)},
       1},
      {"session id of 5000 characters",
       "1234",
       {kOk + FirstBody(std::string(5000, 's'))},
       kIssueE12,
       {Korean(TextId::kMsgIssueE12)},
       1},
      {"second refused",
       "1234",
       {kOk + FirstBody(), std::nullopt},
       kIssueE20,
       {u"Connect Failed(111)", Korean(TextId::kMsgIssueE20)},
       2},
      {"second empty",
       "1234",
       {kOk + FirstBody(), kOk},
       kIssueE20,
       {Korean(TextId::kMsgIssueE20)},
       2},
      {"second status with a space",
       "1234",
       {kOk + FirstBody(), kOk + "StatusCode= 0"},
       kIssueE23,
       {Korean(TextId::kMsgIssueE23)},
       2},
      {"second without status",
       "1234",
       {kOk + FirstBody(), kOk + "OtpSN=1"},
       kIssueE23,
       {Korean(TextId::kMsgIssueE23)},
       2},
      {"second rejected with text",
       "1234",
       {kOk + FirstBody(), reject},
       kIssueRejectedNonce,
       {u"점검 중"},
       2},
  };
  // Snapshots are taken once, before the loop, so every case is compared with the same starting
  // files.
  const auto keysBefore = File(kKeyFileName);
  const auto servicesBefore = File(kServiceFileName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the sockets and the boxes are reset. store_ carries over, so the later checks also
    // prove that no earlier case stored anything.
    sockets_ = ScriptedSockets();
    messages_.shown.clear();
    for (const auto& reply : c.replies) {
      if (reply) {
        sockets_.AddReply(*reply);
      } else {
        // A refusal with code 111 shows its own "Connect Failed(111)" box before the exchange's
        // message.
        sockets_.AddRefused(111);
      }
    }
    EXPECT_EQ(Issue(c.code), c.expected);
    EXPECT_EQ(messages_.ShownTexts(), c.shown);
    EXPECT_EQ(messages_.shown.back().icon, MsgIcon::kStop);
    EXPECT_EQ(sockets_.connects.size(), c.connects);
    EXPECT_EQ(File(kKeyFileName), keysBefore);
    EXPECT_EQ(File(kServiceFileName), servicesBefore);
    EXPECT_EQ(store_.KeyCount(), 0);
    // Only the store folder remains under /ravo, so a failed issue never creates the icon folder.
    EXPECT_TRUE(files_.List("/ravo").size() == 1u);  // no icon folder
  }
}

// A server that fails TLS at either exchange is the exchange's own connection failure: nothing of
// the exchange is sent, nothing is stored.
TEST_F(IssueTokenTest, HttpsServerThatFailsTlsEndsLikeARefusedConnection) {
  struct Case {
    const char* name;
    bool refusedFirst;
    int expected;
    std::u16string shown;
  };
  const Case cases[] = {
      {"first exchange", true, kIssueE10, Korean(TextId::kMsgIssueE10)},
      {"second exchange", false, kIssueE20, Korean(TextId::kMsgIssueE20)},
  };
  const auto keysBefore = File(kKeyFileName);
  const auto servicesBefore = File(kServiceFileName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sockets_ = ScriptedSockets();
    sockets_.tlsAvailable = true;
    messages_.shown.clear();
    // In the second case the first exchange succeeds over TLS, which is why tlsLogs then holds one
    // stream.
    if (!c.refusedFirst)
      sockets_.AddReply(kOk + FirstBody());
    sockets_.AddTlsRefused();
    EXPECT_EQ(IssueToken(platform_, messages_, "https://127.0.0.1/RAVO/KeyExchangeServletV2",
                         "1234", PinKey(std::string_view(kPin)), store_, progress_),
              c.expected);
    EXPECT_EQ(messages_.ShownTexts(),
              (std::vector<std::u16string>{u"Connect Failed(71)", c.shown}));
    // In both cases nothing crosses a plain socket.
    for (const auto& log : sockets_.logs)
      EXPECT_TRUE(log->sent.empty());
    EXPECT_EQ(sockets_.tlsLogs.size(), c.refusedFirst ? 0u : 1u);
    EXPECT_EQ(File(kKeyFileName), keysBefore);
    EXPECT_EQ(File(kServiceFileName), servicesBefore);
    EXPECT_EQ(store_.KeyCount(), 0);
  }
}

// FailNth(kRename, 2) lets the key file's rename succeed and fails the service file's. The key
// must then be taken back, so a fresh store loads no keys and progress never reaches "finished".
TEST_F(IssueTokenTest, StoreThatCannotWriteTheServiceTakesTheKeyBack) {
  sockets_.AddReply(kOk + FirstBody());
  sockets_.AddReply(kOk + SecondBody());
  // The key file's rename succeeds, the service file's fails.
  files_.FailNth(FakeFileSystem::Op::kRename, 2);
  EXPECT_EQ(Issue("1234"), kIssueE30);
  EXPECT_EQ(messages_.ShownTexts(), std::vector<std::u16string>{Korean(TextId::kMsgIssueE30)});
  TokenStore reread(files_, adapters_, clock_, kStoreDir, kIconDir);
  ASSERT_EQ(reread.LoadKeys(PinKey(std::string_view(kPin))), 0);
  EXPECT_EQ(reread.HasKey("1234"), 0);
  EXPECT_EQ(reread.KeyCount(), 0);
  EXPECT_NE(progress_.events.back(), "finished");
}

}  // namespace
}  // namespace ravo
