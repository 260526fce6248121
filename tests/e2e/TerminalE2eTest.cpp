// SPDX-License-Identifier: Apache-2.0
// The real program on a pseudo-terminal: what the user's terminal shows while a PIN is typed,
// the terminal's modes after every way the program can end, and its core size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "PtyProgram.h"
#include "TokenFolder.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kRegisterTitle[] = "RAVO 신규 비밀번호를 등록하세요.";
constexpr char kPin[] = "48291573";

class TerminalProgramTest : public TokenFolderTest {
 protected:
  TerminalProgramTest() : TokenFolderTest("ravo-pty-e2e") {}
};

TEST_F(TerminalProgramTest, APinTypedOnTheTerminalOrIntoABoxOverItIsNeverShown) {
  PtyProgram ravo({"--root", root_});
  ASSERT_TRUE(ravo.Started());
  ASSERT_NE(ravo.WaitFor(kRegisterTitle, 0, 60s), std::string::npos) << ravo.Shown();
  ASSERT_TRUE(ravo.WaitForEcho(false, 30s)) << "the PIN field has the focus";

  // The OK key on empty fields opens a box; the PIN typed there by mistake is no answer.
  const std::size_t box = ravo.Shown().size();
  ravo.Type("\n");
  ASSERT_NE(ravo.WaitFor("[확인]", box, 30s), std::string::npos) << ravo.Shown();
  EXPECT_FALSE(ravo.Echoes()) << "a box over the PIN screen keeps the echo off";
  ravo.Type(std::string(kPin) + "\n");
  EXPECT_NE(ravo.WaitFor("? Enter, ok", box, 30s), std::string::npos) << ravo.Shown();

  // Then the PIN twice and the OK key: the PIN is registered and its screen ends.
  const std::size_t again = ravo.Shown().size();
  ravo.Type("ok\n" + std::string(kPin) + "\n" + kPin + "\n\n");
  EXPECT_NE(ravo.WaitFor("[1004] ********", again, 30s), std::string::npos) << ravo.Shown();
  ASSERT_TRUE(ravo.WaitForEcho(true, 30s)) << "the echo is back after the PIN screen";
  ravo.Type("\x04");
  const auto status = ravo.Wait(30s);
  ASSERT_TRUE(status) << ravo.Shown();
  EXPECT_TRUE(WIFEXITED(*status)) << *status;

  const std::string& shown = ravo.Shown();
  EXPECT_EQ(shown.find(kPin), std::string::npos) << shown;
  EXPECT_EQ(shown.find("4829"), std::string::npos) << "not even a part of it\n" << shown;
  EXPECT_NE(shown.find("[1003] ******** <"), std::string::npos) << "what was typed arrived\n"
                                                                << shown;
  EXPECT_TRUE(ravo.Echoes());
}

// Killed, interrupted or hung up at the PIN: the shell gets its echo back, and the signal still
// ends the program.
TEST_F(TerminalProgramTest, ASignalAtThePinPutsTheEchoBackAndStillEndsTheProgram) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove_all(root_);
    PtyProgram ravo({"--root", root_});
    ASSERT_TRUE(ravo.Started());
    ASSERT_NE(ravo.WaitFor(kRegisterTitle, 0, 60s), std::string::npos) << ravo.Shown();
    ASSERT_TRUE(ravo.WaitForEcho(false, 30s));
    ASSERT_EQ(::kill(ravo.Pid(), sig), 0);
    const auto status = ravo.Wait(30s);
    ASSERT_TRUE(status) << "the signal ended the program";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
    EXPECT_TRUE(ravo.Echoes());
  }
}

// The program's core size limit, soft and hard, from /proc while it runs.
std::string CoreLimit(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max core file size", 0) == 0) {
      std::istringstream fields(line.substr(std::string("Max core file size").size()));
      std::string soft, hard;
      fields >> soft >> hard;
      return soft + " " + hard;
    }
  }
  return "none";
}

TEST_F(TerminalProgramTest, NoCoreFileUnlessAllowedOnTheCommandLine) {
  struct Case {
    const char* extra;
    const char* limit;
  } cases[] = {{nullptr, "0 0"}, {"--allow-core-dumps", "1048576 1048576"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra ? c.extra : "no switch");
    fs::remove_all(root_);
    std::vector<std::string> args = {"--root", root_};
    if (c.extra != nullptr)
      args.push_back(c.extra);
    PtyProgram ravo(args, 1 << 20);
    ASSERT_TRUE(ravo.Started());
    ASSERT_NE(ravo.WaitFor(kRegisterTitle, 0, 60s), std::string::npos) << ravo.Shown();
    EXPECT_EQ(CoreLimit(ravo.Pid()), c.limit);
  }
}

}  // namespace
}  // namespace ravo::testing
