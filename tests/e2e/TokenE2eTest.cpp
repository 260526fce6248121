// SPDX-License-Identifier: Apache-2.0
// The whole first use through the real program on the terminal front end, against the real
// issuer: PIN registration, registration by code and from the list, the serial and password
// screens, and the passwords checked by the issuer. Then the pictures of every screen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "IssuerProcess.h"
#include "ProgramRun.h"
#include "ShownTokens.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

class TokenProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravo-token-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/token";
    issuer_ = std::make_unique<IssuerProcess>(BuiltProgram("ravo-issuer"),
                                              std::vector<std::string>{"--data", IssuerData()});
    ASSERT_TRUE(issuer_->running()) << issuer_->listeningLine();
  }

  void TearDown() override {
    if (issuer_)
      issuer_->Stop();
    fs::remove_all(dir_);
  }

  std::string IssuerData() const { return dir_ + "/issuer"; }

  // The program on the terminal front end with `input` on a pipe, talking to the issuer, under
  // `LANG=lang`.
  ProgramRun RunText(const std::string& input, const std::string& lang = "C.UTF-8") {
    return RunRavoText(dir_, {"--root", root_, "--server", issuer_->Url()}, input, 90, lang);
  }

  ProgramResult Verify(const Shown& token) {
    return RunProgram({BuiltProgram("ravo-issuer"), "verify", "--data", IssuerData(), "--serial",
                       token.serial, "--otp", token.otp});
  }

  std::string dir_;
  std::string root_;
  std::unique_ptr<IssuerProcess> issuer_;
};

// PIN twice and OK; yes to the first registration; by code 1001; the serial screen; back from the
// password; then from the list the second entry, confirmed; the serial screen; back; quit.
constexpr char kFirstUse[] =
    "135790\n135790\n\n"
    "yes\n서비스 코드 입력\n1001\n등록\n\n메인 화면으로\n"
    "신규 OTP 등록\n서비스 목록 선택\n2\n등록\nyes\n\n메인 화면으로\n"
    "종료\nyes\n";

TEST_F(TokenProgramTest, FirstUseRegistersTwoServicesWhosePasswordsTheIssuerAccepts) {
  const ProgramRun run = RunText(kFirstUse);
  SCOPED_TRACE(run.output);
  if (run.output.find("RAVO 비밀번호 설정 중 오류가 발생하였습니다.") != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("신규 RAVO를 등록하시겠습니까?"), std::string::npos);
  EXPECT_NE(run.output.find("=== CP LIST ===\n1. 라보은행\n2. 라보증권\n3. 라보카드\n"),
            std::string::npos);
  EXPECT_NE(run.output.find("[라보증권]을(를) 등록 하시겠습니까?"), std::string::npos);
  std::size_t at = 0;
  for (const char* step :
       {"초기화 중...", "20% ...", "40% ...", "60% ...", "80% ...", "100% ..."}) {
    at = run.output.find(step, at);
    EXPECT_NE(at, std::string::npos) << step;
  }
  // The list at the end, each item with its number.
  EXPECT_NE(run.output.find("=== RAVO ===\n1. 라보은행\n2. 라보증권\n[종료]"), std::string::npos);

  const std::vector<Shown> shown = ShownTokens(run.output);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].name, "라보은행");
  EXPECT_EQ(shown[1].name, "라보증권");
  EXPECT_NE(shown[0].serial, shown[1].serial);
  for (const Shown& token : shown) {
    SCOPED_TRACE(token.name);
    ASSERT_EQ(token.otp.size(), 8u);
    const ProgramResult verified = Verify(token);
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    EXPECT_EQ(verified.out, "valid\n");
  }
  // A password the issuer never made is refused, so the check above means something.
  Shown forged = shown[0];
  forged.otp[7] = forged.otp[7] == '0' ? '1' : '0';
  EXPECT_EQ(Verify(forged).exitCode, 1);
}

// The same first use under an English locale, typed with the English labels (in any case):
// nothing but the issuer's service names is Hangul, and the passwords are as good.
constexpr char kFirstUseInEnglish[] =
    "135790\n135790\n\n"
    "yes\nEnter service code\n1001\nregister\n\nMain screen\n"
    "Register new OTP\nChoose from list\n2\nRegister\nyes\n\nMAIN SCREEN\n"
    "Quit\nyes\n";

// The output with every service name taken out, so that what is left is the token's own words.
std::string WithoutServiceNames(std::string text) {
  for (const std::string name : {"라보은행", "라보증권", "라보카드"}) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.erase(at, name.size());
  }
  return text;
}

bool HasHangul(const std::string& utf8) {
  // Every Hangul letter is a three-byte sequence: jamo, compatibility jamo or a syllable.
  for (std::size_t i = 0; i + 2 < utf8.size(); ++i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    if ((byte(0) & 0xF0) != 0xE0)
      continue;
    const unsigned code = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    if ((code >= 0x1100 && code <= 0x11FF) || (code >= 0x3130 && code <= 0x318F) ||
        (code >= 0xAC00 && code <= 0xD7A3)) {
      return true;
    }
  }
  return false;
}

TEST_F(TokenProgramTest, FirstUseInEnglishShowsNoHangulButServiceNames) {
  const ProgramRun run = RunText(kFirstUseInEnglish, "en_US.UTF-8");
  SCOPED_TRACE(run.output);
  if (run.output.find("An error occurred while setting the RAVO PIN.") != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  EXPECT_EQ(run.status, 0);
  // The first screen, after the empty main view, asks for the PIN in English.
  EXPECT_EQ(run.output.rfind(
                "=== RAVO ===\n=== RAVO ===\nRegister a new RAVO PIN.\nNew PIN\nConfirm PIN\n", 0),
            0u);
  EXPECT_NE(run.output.find("Register a new RAVO?\n[Yes] [No]"), std::string::npos);
  EXPECT_NE(run.output.find("=== SERVICE LIST ===\n1. 라보은행\n2. 라보증권\n3. 라보카드\n"),
            std::string::npos);
  EXPECT_NE(run.output.find("Register [라보증권]?"), std::string::npos);
  EXPECT_NE(run.output.find("=== RAVO ===\n1. 라보은행\n2. 라보증권\n[Quit] (32832) [Menu:"),
            std::string::npos);
  EXPECT_TRUE(HasHangul(run.output));  // the service names, as the issuer sent them
  EXPECT_FALSE(HasHangul(WithoutServiceNames(run.output)));

  const std::vector<Shown> shown = ShownTokens(run.output, true);
  ASSERT_EQ(shown.size(), 2u);
  for (const Shown& token : shown) {
    SCOPED_TRACE(token.name);
    const ProgramResult verified = Verify(token);
    EXPECT_EQ(verified.out, "valid\n");
  }
}

TEST_F(TokenProgramTest, NextStartShowsTheListAndDeletesOnlyWhenConfirmed) {
  const ProgramRun first = RunText(kFirstUse);
  if (first.output.find("RAVO 비밀번호 설정 중 오류가 발생하였습니다.") != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  ASSERT_EQ(first.status, 0) << first.output;

  // The PIN; the second item; escape goes back without deleting; the second item again, deleted
  // after the question; quit.
  const ProgramRun next = RunText("135790\n\n2\nesc\n2\nOTP 삭제\nyes\n종료\nyes\n");
  SCOPED_TRACE(next.output);
  EXPECT_EQ(next.status, 0);
  const std::size_t question = next.output.find("OTP를 삭제 하시겠습니까?");
  ASSERT_NE(question, std::string::npos);
  // Before the question both are listed; after it only the first.
  EXPECT_NE(next.output.rfind("1. 라보은행\n2. 라보증권\n", question), std::string::npos);
  EXPECT_NE(next.output.find("=== RAVO ===\n1. 라보은행\n[종료]", question), std::string::npos);
  EXPECT_EQ(next.output.find("2. 라보증권", question), std::string::npos);

  const ProgramRun third = RunText("135790\n\n종료\nyes\n");
  EXPECT_NE(third.output.find("=== RAVO ===\n1. 라보은행\n[종료]"), std::string::npos)
      << third.output;
}

// One byte lost from the end of the key file: the right PIN shows the damage, the damaged bytes
// are kept aside, the service that is still whole is listed, and a new registration keeps it.
TEST_F(TokenProgramTest, AKeyFileOneByteShortKeepsWhatIsWholeAndACopyOfTheRest) {
  const ProgramRun first = RunText(kFirstUse);
  if (first.output.find("RAVO 비밀번호 설정 중 오류가 발생하였습니다.") != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  ASSERT_EQ(first.status, 0) << first.output;
  const std::string keyFile = root_ + "/res/RAVOKFILE.RVK";
  std::string damaged = ReadAll(keyFile);
  ASSERT_EQ(damaged.size(), 4u + 2 * 128);
  damaged.pop_back();
  std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << damaged;

  // The PIN; OK to the message; register 3003 by its code; back to the list; quit.
  const ProgramRun next = RunText(
      "135790\n\n\n신규 OTP 등록\n서비스 코드 입력\n3003\n등록\n\n메인 화면으로\n종료\nyes\n");
  SCOPED_TRACE(next.output);
  EXPECT_EQ(next.status, 0);
  const std::size_t warned =
      next.output.find("/!\\\nRAVO키 파일이 손상되었습니다.\n읽을 수 있는 서비스만 표시합니다.\n");
  ASSERT_NE(warned, std::string::npos);
  EXPECT_NE(next.output.find("=== RAVO ===\n1. 라보은행\n[종료]", warned), std::string::npos);
  EXPECT_NE(next.output.find("=== RAVO ===\n1. 라보은행\n2. 라보카드\n[종료]", warned),
            std::string::npos);
  EXPECT_EQ(ReadAll(keyFile + ".damaged"), damaged);

  const ProgramRun third = RunText("135790\n\n종료\nyes\n");
  EXPECT_EQ(third.status, 0);
  EXPECT_NE(third.output.find("=== RAVO ===\n1. 라보은행\n2. 라보카드\n[종료]"), std::string::npos)
      << third.output;
  EXPECT_EQ(third.output.find("손상"), std::string::npos) << third.output;
}

TEST(ScreenshotTest, EveryScreenIsDrawnAtEverySize) {
  char pattern[] = "/tmp/ravo-shots-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const char* screens[] = {"CRAVOView",  "CIntroDlg",   "CChkPinDlg",  "CRegPinDlg",
                           "CModPinDlg", "COtpListDlg", "COtpViewDlg", "COtpSerialDlg",
                           "CRegSvcDlg", "CInputCode",  "CRegCpList",  "CRegOtpDlg"};
  for (const auto& [w, h] : ProfileSizes()) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(size);
    const std::string shots = dir + "/" + size, log = dir + "/" + size + ".log";
    ASSERT_EQ(RunRavoScreenshots(shots, size, log), 0) << ReadAll(log);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(shots))
      files += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(files, std::size(screens));
    for (const char* screen : screens) {
      SCOPED_TRACE(screen);
      const auto png = PngSize(shots + "/" + screen + ".png");
      ASSERT_TRUE(png.has_value());
      EXPECT_EQ(*png, std::make_pair(w, h));
    }
  }
  fs::remove_all(dir);
}

// Sample data, clock, machine and random bytes are fixed, so pictures in the documentation only
// change when the drawing does. Also the GNU forms of the options.
TEST(ScreenshotTest, TheSameBuildDrawsTheSamePicturesByteForByte) {
  char pattern[] = "/tmp/ravo-shots-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::vector<std::map<std::string, std::string>> runs;
  for (const char* name : {"first", "second"}) {
    const std::string shots = dir + "/" + name, log = dir + "/" + name + ".log";
    ASSERT_EQ(RunRavoOffscreen({"--screen=480x800", "--screenshots=" + shots}, log), 0)
        << ReadAll(log);
    std::map<std::string, std::string> pictures;
    for (const auto& entry : fs::directory_iterator(shots))
      pictures[entry.path().filename().string()] = ReadAll(entry.path().string());
    ASSERT_EQ(PngSize(shots + "/COtpViewDlg.png"), std::make_pair(480u, 800u));
    runs.push_back(std::move(pictures));
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (const auto& [file, bytes] : runs[0]) {
    EXPECT_TRUE(runs[1].count(file) == 1 && runs[1].at(file) == bytes) << file << " differs";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ravo::testing
