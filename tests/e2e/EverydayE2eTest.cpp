// SPDX-License-Identifier: Apache-2.0
// Everyday use through the real program on its terminal front end: correcting a PIN, typing ids,
// picking from the service list by number, the clock check against scripted servers, and the
// idle lock against the real issuer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "IssuerProcess.h"
#include "LiveProgram.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "TokenFolder.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kNoAdapter[] = "RAVO 비밀번호 설정 중 오류가 발생하였습니다.";

// The IMF-fixdate of now plus `offsetSeconds`, as a server writes it.
std::string HttpDateFromNow(long offsetSeconds) {
  const std::time_t t = std::time(nullptr) + offsetSeconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

class EverydayTest : public TokenFolderTest {
 protected:
  EverydayTest() : TokenFolderTest("ravo-everyday-e2e") {}
};

// The first PIN typed, a wrong confirmation typed, corrected with "clear" on the focused first
// field and "bs" on the second; then the service list by the button's id, its first entry by
// number, and out by the soft key's id.
std::string ListVisit(bool clockMessage) {
  return std::string("135790\n999\nclear\n135790\nbs\nbs\nbs\n135790\n\n") + "yes\n1023\n" +
         (clockMessage ? "ok\n" : "") + "1\n32802\nno\n";
}

TEST_F(EverydayTest, TheServiceListTellsOfAClockFiveMinutesAheadAndNothingInStep) {
  const struct {
    const char* name;
    long serverOffset;  // the server's Date against this machine's clock
    bool told;
  } cases[] = {{"server five minutes behind", -300, true}, {"server in step", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    LoopbackServer server([&c](LoopbackConnection& conn) {
      conn.ReadRequestHead();
      conn.Send("HTTP/1.0 200 OK\r\nDate: " + HttpDateFromNow(c.serverOffset) +
                "\r\nContent-Type: text/plain\r\n\r\n"
                "StatusCode=0&Service1.ID=1001&Service1.Name=%B6%F3%BA%B8%C0%BA%C7%E0"
                "&Service2.ID=1002&Service2.Name=%B6%F3%BA%B8%C1%F5%B1%C7");
    });
    const ProgramRun run = RunRavoText(
        dir_, {"--root", root_, "--server", LoopbackUrl(server.port())}, ListVisit(c.told));
    SCOPED_TRACE(run.output);
    if (run.output.find(kNoAdapter) != std::string::npos)
      GTEST_SKIP() << "this machine has no network adapter to bind the store to";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.connections(), 1);
    // The PIN was corrected, not refused, and nothing typed was misread.
    EXPECT_NE(run.output.find("신규 RAVO를 등록하시겠습니까?"), std::string::npos);
    EXPECT_EQ(run.output.find("? \""), std::string::npos);
    const std::size_t fetching = run.output.find("서비스 목록을 가져오는 중입니다...");
    const std::size_t list = run.output.find("=== CP LIST ===\n1. 라보은행\n2. 라보증권\n");
    ASSERT_NE(fetching, std::string::npos);
    ASSERT_NE(list, std::string::npos);
    EXPECT_LT(fetching, list);
    EXPECT_NE(run.output.find("[등록] (32801) [취소] (32802)", list), std::string::npos);
    EXPECT_NE(run.output.find("선택: 1. 라보은행\n", list), std::string::npos);
    const std::size_t told = run.output.find("단말기 시계가 서버보다 ");
    if (!c.told) {
      EXPECT_EQ(told, std::string::npos);
      continue;
    }
    ASSERT_NE(told, std::string::npos);
    EXPECT_LT(told, list);  // the list shows once the user has read it
    const std::string line = run.output.substr(told, run.output.find('\n', told) - told);
    EXPECT_NE(line.find("5분 "), std::string::npos) << line;
    EXPECT_NE(line.find("빠릅니다."), std::string::npos) << line;
    EXPECT_NE(run.output.find("시계를 맞추지 않으면 OTP 비밀번호가 맞지 않을 수 있습니다.", told),
              std::string::npos);
  }
}

TEST_F(EverydayTest, LeftOnThePasswordTheTokenLocksAndTheRightPinBringsTheListBack) {
  IssuerProcess issuer(BuiltProgram("ravo-issuer"), {"--data", dir_ + "/issuer"});
  ASSERT_TRUE(issuer.running()) << issuer.listeningLine();
  LiveProgram token(dir_, {"--root", root_, "--server", issuer.Url(), "--lock-after", "2"});
  // A first PIN, a registration by code, the serial screen: then the password, left alone.
  token.Type("135790\n135790\n\nyes\n서비스 코드 입력\n1001\n등록\n\n");
  const std::size_t password = token.WaitFor("유효기간 : ", 0, std::chrono::seconds(60));
  if (token.Output().find(kNoAdapter) != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  ASSERT_NE(password, std::string::npos) << token.Output();
  const auto shown = std::chrono::steady_clock::now();

  const std::size_t check =
      token.WaitFor("RAVO 비밀번호를 입력하세요.", password, std::chrono::seconds(15));
  ASSERT_NE(check, std::string::npos) << token.Output();
  EXPECT_LT(std::chrono::steady_clock::now() - shown, std::chrono::seconds(8));

  // A wrong PIN counts as at the start; the right one opens the list again.
  token.Type("999999\n\n");
  ASSERT_NE(token.WaitFor("오류횟수(1)", check, std::chrono::seconds(10)), std::string::npos)
      << token.Output();
  token.Type("ok\n135790\n\n");
  const std::size_t list =
      token.WaitFor("=== RAVO ===\n1. 라보은행\n[종료] (32832)", check, std::chrono::seconds(10));
  EXPECT_NE(list, std::string::npos) << token.Output();
  token.Type("종료\nyes\n");
  EXPECT_EQ(token.Wait(std::chrono::seconds(10)), 0) << token.Output();
}

}  // namespace
}  // namespace ravo::testing
