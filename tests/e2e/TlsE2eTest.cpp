// SPDX-License-Identifier: Apache-2.0
// A whole issuance through the real token program over https, against the real issuer behind a
// TLS front made with a CA of the test's own (which shows what crosses the wire) and against the
// issuer's own TLS; and the impostor with another CA's certificate, which gets nothing and leaves
// the store as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IssuerProcess.h"
#include "ProgramRun.h"
#include "ShownTokens.h"
#include "TestCertificates.h"
#include "TlsLoopbackServer.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kNoAdapter[] = "RAVO 비밀번호 설정 중 오류가 발생하였습니다.";
constexpr char kIssueE10[] =
    "RAVO 서버 통신오류(E10)가 발생하였습니다. 잠시후 다시 발급 받아주세요.";

// PIN twice and OK; yes to the first registration; by code 1001; the serial screen; back from
// the password; quit.
constexpr char kFirstUse[] =
    "135790\n135790\n\n"
    "yes\n서비스 코드 입력\n1001\n등록\n\n메인 화면으로\n"
    "종료\nyes\n";

class TlsTokenTest : public ::testing::Test {
 protected:
  static const TestCa& Ca() {
    static const TestCa ca("RAVO e2e CA");
    return ca;
  }

  void SetUp() override {
    char pattern[] = "/tmp/ravo-tls-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/token";
    WriteTestFile(CaFile(), Ca().certPem(), 0644);
    issuer_ = std::make_unique<IssuerProcess>(BuiltProgram("ravo-issuer"),
                                              std::vector<std::string>{"--data", IssuerData()});
    ASSERT_TRUE(issuer_->running()) << issuer_->listeningLine();
  }

  void TearDown() override {
    front_.reset();
    if (issuer_)
      issuer_->Stop();
    fs::remove_all(dir_);
  }

  std::string IssuerData() const { return dir_ + "/issuer"; }
  std::string CaFile() const { return dir_ + "/ca.pem"; }

  // The issuer behind TLS with `identity`'s certificate.
  void FrontWith(const TestIdentity& identity) {
    front_ = std::make_unique<TlsLoopbackServer>(
        ServerContext(dir_, identity.certPem, identity.keyPem), ForwardTo(issuer_->port()));
  }

  ProgramRun RunText(const std::string& input) {
    return RunRavoText(dir_, {"--root", root_, "--server", front_->Url(), "--ca-file", CaFile()},
                       input);
  }

  // Every file of the token's root with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file())
        files[entry.path().string()] = ReadAll(entry.path().string());
    }
    return files;
  }

  std::string dir_;
  std::string root_;
  std::unique_ptr<IssuerProcess> issuer_;
  std::unique_ptr<TlsLoopbackServer> front_;
};

TEST_F(TlsTokenTest, IssuesOverHttpsAndTheIssuerAcceptsThePassword) {
  FrontWith(Ca().IssueServer({"IP:127.0.0.1"}));
  const ProgramRun run = RunText(kFirstUse);
  SCOPED_TRACE(run.output);
  if (run.output.find(kNoAdapter) != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  EXPECT_EQ(run.status, 0);
  const std::vector<Shown> shown = ShownTokens(run.output);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].name, "라보은행");
  ASSERT_EQ(shown[0].otp.size(), 8u);
  const ProgramResult verified =
      RunProgram({BuiltProgram("ravo-issuer"), "verify", "--data", IssuerData(), "--serial",
                  shown[0].serial, "--otp", shown[0].otp});
  EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
  EXPECT_EQ(verified.out, "valid\n");

  // Both exchanges went through TLS, and neither left its text on the wire.
  const auto records = front_->Records(2);
  ASSERT_EQ(records.size(), 2u);
  for (const auto& record : records) {
    EXPECT_TRUE(record.handshake);
    EXPECT_EQ(record.request.rfind("GET /RAVO/KeyExchangeServletV2?", 0), 0u);
    EXPECT_EQ(record.raw.find("KeyExchangeServletV2"), std::string::npos);
  }
}

TEST_F(TlsTokenTest, ServerWithAnotherCasCertificateGetsNothingAndTheStoreStaysAsItWas) {
  FrontWith(Ca().IssueServer({"IP:127.0.0.1"}));
  const ProgramRun first = RunText(kFirstUse);
  if (first.output.find(kNoAdapter) != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  ASSERT_EQ(ShownTokens(first.output).size(), 1u) << first.output;
  const auto before = Snapshot();

  // The attacker on the path: the same address, a certificate from a CA the token does not trust.
  const TestCa attacker("Attacker CA");
  FrontWith(attacker.IssueServer({"IP:127.0.0.1"}));
  // The PIN; from the list's menu a registration by code 1002; OK to both messages.
  const ProgramRun run = RunText("135790\n\n신규 OTP 등록\n서비스 코드 입력\n1002\n등록\nok\nok\n");
  SCOPED_TRACE(run.output);
  EXPECT_NE(run.output.find("Connect Failed(71)"), std::string::npos);
  EXPECT_NE(run.output.find(kIssueE10), std::string::npos);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Snapshot(), before);

  const auto records = front_->Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].handshake);
  EXPECT_TRUE(records[0].request.empty());
  EXPECT_EQ(records[0].raw.find("GET "), std::string::npos);
  EXPECT_EQ(records[0].raw.find("OtpCaId"), std::string::npos);
}

// The issuer itself speaking TLS: `serve --tls-cert/--tls-key`.
class TlsIssuerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravo-tls-serve-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    WriteTestFile(dir_ + "/ca.pem", TlsTokenCa().certPem(), 0644);
  }
  void TearDown() override {
    issuer_.reset();
    fs::remove_all(dir_);
  }
  static const TestCa& TlsTokenCa() {
    static const TestCa ca("RAVO serve CA");
    return ca;
  }
  // Starts serve with `identity`'s certificate and its key written with `keyMode`.
  void Serve(const TestIdentity& identity, int keyMode = 0600) {
    WriteTestFile(dir_ + "/cert.pem", identity.certPem, 0644);
    WriteTestFile(dir_ + "/key.pem", identity.keyPem, keyMode);
    issuer_ = std::make_unique<IssuerProcess>(
        BuiltProgram("ravo-issuer"),
        std::vector<std::string>{"--data", dir_ + "/issuer", "--tls-cert", dir_ + "/cert.pem",
                                 "--tls-key", dir_ + "/key.pem"});
  }
  ProgramRun RunText(const std::string& input) {
    const std::string url =
        "https://127.0.0.1:" + std::to_string(issuer_->port()) + "/RAVO/KeyExchangeServletV2";
    return RunRavoText(
        dir_, {"--root", dir_ + "/token", "--server", url, "--ca-file", dir_ + "/ca.pem"}, input);
  }

  std::string dir_;
  std::unique_ptr<IssuerProcess> issuer_;
};

TEST_F(TlsIssuerTest, IssuesOverTheIssuersOwnTlsAndThePasswordVerifies) {
  Serve(TlsTokenCa().IssueServer({"IP:127.0.0.1"}));
  ASSERT_TRUE(issuer_->running()) << issuer_->listeningLine();
  const ProgramRun run = RunText(kFirstUse);
  SCOPED_TRACE(run.output);
  if (run.output.find(kNoAdapter) != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  EXPECT_EQ(run.status, 0);
  const std::vector<Shown> shown = ShownTokens(run.output);
  ASSERT_EQ(shown.size(), 1u);
  const ProgramResult verified =
      RunProgram({BuiltProgram("ravo-issuer"), "verify", "--data", dir_ + "/issuer", "--serial",
                  shown[0].serial, "--otp", shown[0].otp});
  EXPECT_EQ(verified.out, "valid\n") << verified.err;
}

TEST_F(TlsIssuerTest, AnIssuerWithAnotherCasCertificateGetsNoTokenStored) {
  Serve(TestCa("Attacker CA").IssueServer({"IP:127.0.0.1"}));
  ASSERT_TRUE(issuer_->running()) << issuer_->listeningLine();
  // The PIN twice, yes to the first registration, by code 1001, then OK to both messages.
  const ProgramRun run = RunText("135790\n135790\n\nyes\n서비스 코드 입력\n1001\n등록\nok\nok\n");
  SCOPED_TRACE(run.output);
  if (run.output.find(kNoAdapter) != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  EXPECT_NE(run.output.find(kIssueE10), std::string::npos);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(dir_ + "/token/res/RAVOKFILE.RVK"));
}

TEST_F(TlsIssuerTest, AKeyFileOthersMayReadIsRefused) {
  const TestIdentity identity = TlsTokenCa().IssueServer({"IP:127.0.0.1"});
  WriteTestFile(dir_ + "/cert.pem", identity.certPem, 0644);
  WriteTestFile(dir_ + "/key.pem", identity.keyPem, 0644);
  const ProgramResult result =
      RunProgram({BuiltProgram("ravo-issuer"), "serve", "--port", "0", "--data", dir_ + "/issuer",
                  "--tls-cert", dir_ + "/cert.pem", "--tls-key", dir_ + "/key.pem"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.err.find("key.pem"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir_ + "/issuer"));
}

// A CA file the token cannot use would leave it trusting nothing, or the wrong thing: it stops
// at once, says why, and touches no store.
TEST(TokenCaFileTest, UnusableCaFileStopsTheProgramBeforeAnything) {
  char pattern[] = "/tmp/ravo-ca-file-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const TestIdentity server = TestCa("RAVO e2e CA").IssueServer({"IP:127.0.0.1"});
  WriteTestFile(dir + "/key-only.pem", server.keyPem);
  WriteTestFile(dir + "/empty.pem", "");
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.pem", "cannot read"},
      {"key-only.pem", "no certificate in the CA file"},
      {"empty.pem", "no certificate in the CA file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = dir + "/" + c.file;
    const ProgramResult result =
        RunProgram({BuiltProgram("ravo"), "--text", "--root", dir + "/token", "--ca-file", file});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("ravo: --ca-file"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir + "/token"));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ravo::testing
