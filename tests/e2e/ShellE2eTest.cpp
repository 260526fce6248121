// SPDX-License-Identifier: Apache-2.0
// The program's shell through the real binary: its command line, the start-up decisions on
// partial and foreign stores, the quit prompt and the end of the input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "platform/Linux.h"
#include "store/PinKey.h"
#include "store/TokenStore.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

// These are the exact screen and message texts under the Korean locale, searched for as substrings
// of the combined output.
constexpr char kRegisterTitle[] = "RAVO 신규 비밀번호를 등록하세요.";
constexpr char kCheckTitle[] = "RAVO 비밀번호를 입력하세요.";
constexpr char kQuit[] = "RAVO를 종료하시겠습니까?";
constexpr char kDamaged[] = "RAVO 키파일이 손상되었습니다. 다시 발급 후 사용해 주세요.";

// Each test runs the real program on a fresh temporary folder. The real Linux file system, adapter
// list and clock build stores in the same way the program would.
class ShellProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/ravo-shell-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/token";
  }
  // This removes whatever the program created as well. A test that makes a folder unwritable gives
  // back its permissions first, so this removal can succeed.
  void TearDown() override { fs::remove_all(dir_); }

  // Uses the default 90-second time-out and the Korean locale.
  ProgramRun Run(const std::string& input) { return RunRavoText(dir_, {"--root", root_}, input); }

  std::string Store(const char* name) const { return root_ + "/res/" + name; }

  // A complete store bound to this machine; false when the machine has no adapter to bind to.
  bool PrepareStore() {
    // The order is: directories, then the PIN, then the keys and services, all under 135790. Any
    // failed step makes the caller skip the test instead of failing it.
    TokenStore store(*files_, *adapters_, *clock_, root_ + "/res", root_ + "/ico");
    const PinKey key{std::string_view("135790")};
    if (store.CreateDirectories() != 0 || store.RegisterPin(key) != 0)
      return false;
    return store.SaveKeys(key) == 0 && store.SaveServices(key) == 0;
  }

  std::string dir_;
  std::string root_;
  std::unique_ptr<FileSystem> files_ = MakeLinuxFileSystem();
  std::unique_ptr<NetAdapterList> adapters_ = MakeLinuxNetAdapters();
  std::unique_ptr<Clock> clock_ = MakeSystemClock();
};

// Help and version end with status 0. Each bad argument ends with status 2 and exactly two lines.
TEST_F(ShellProgramTest, CommandLineHelpVersionAndBadArguments) {
  for (const char* help : {"--help", "-h"}) {
    const ProgramRun usage = RunRavoText(dir_, {help}, "");
    EXPECT_EQ(usage.status, 0);
    EXPECT_NE(usage.output.find("usage: ravo"), std::string::npos) << usage.output;
  }
  for (const char* version : {"--version", "-V"}) {
    const ProgramRun run = RunRavoText(dir_, {version}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "ravo 1.0.0\n");
  }
  // One line naming the fault and the pointer to the help; never the whole usage.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--screen", "12x34"}, "ravo: invalid argument '12x34' for '--screen'"},
      {{"--screen=12x34"}, "ravo: invalid argument '12x34' for '--screen'"},
      {{"--root"}, "ravo: option '--root' requires an argument\n"},
      {{"--frobnicate"}, "ravo: unrecognized option '--frobnicate'\n"},
      {{"-q"}, "ravo: invalid option -- 'q'\n"},
  };
  // This is a prefix match. The two --screen lines omit their newline, so they may go on after the
  // quoted text; the other expected lines are matched whole.
  for (const auto& [args, first] : bad) {
    const ProgramRun run = RunRavoText(dir_, args, "");
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.output.rfind(first, 0), 0u) << run.output;
    // Everything after the first line must be the pointer to the help and nothing more.
    const auto eol = run.output.find('\n');
    ASSERT_NE(eol, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(eol + 1), "Try 'ravo --help'.\n") << run.output;
  }
}

// The locale chooses the language, --lang overrides it, and LC_ALL outranks LANG.
TEST_F(ShellProgramTest, TheLocaleOrLangChoosesTheLanguage) {
  struct Case {
    std::string lang;
    std::vector<std::string> extra;
    const char* firstScreen;
    const char* question;
  };
  // The empty main view, then the PIN registration.
  const std::string english =
      "=== RAVO ===\n=== RAVO ===\nRegister a new RAVO PIN.\nNew PIN\nConfirm PIN\n";
  const std::string korean =
      "=== RAVO ===\n=== RAVO ===\nRAVO 신규 비밀번호를 등록하세요.\n신규 비밀번호\n비밀번호 "
      "확인\n";
  // These cases cover an English locale, --lang ko overriding it, --lang=en overriding a Korean
  // locale, and the plain "C" locale giving Korean.
  const Case cases[] = {
      {"en_US.UTF-8", {}, english.c_str(), "Quit RAVO?\n[Yes] [No]"},
      {"en_US.UTF-8", {"--lang", "ko"}, korean.c_str(), "RAVO를 종료하시겠습니까?\n[예] [아니요]"},
      {"ko_KR.UTF-8", {"--lang=en"}, english.c_str(), "Quit RAVO?\n[Yes] [No]"},
      {"C", {}, korean.c_str(), "RAVO를 종료하시겠습니까?\n[예] [아니요]"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--root", root_};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The first esc and no return to the screen, and the second esc and yes quit. The quit
    // question therefore shows, and the status is 0.
    const ProgramRun run = RunRavoText(dir_, args, "esc\nno\nesc\nyes\n", 20, c.lang);
    SCOPED_TRACE(c.lang + " " + (c.extra.empty() ? "" : c.extra[0]));
    EXPECT_EQ(run.status, 0);
    // The output must start with the exact first screen, not merely contain it.
    EXPECT_EQ(run.output.rfind(c.firstScreen, 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.question), std::string::npos) << run.output;
  }
  // LC_ALL outranks LANG.
  std::string command = "LC_ALL=ko_KR.UTF-8 LANG=en_US.UTF-8 ";
  // This command is built by hand without LocalePrefix, so both variables can be set. Standard
  // input from /dev/null ends the input at once.
  command.append(Quoted(std::string(RAVO_BIN_DIR) + "/ravo"))
      .append(" --text --root ")
      .append(Quoted(root_))
      .append(" < /dev/null > ")
      .append(Quoted(dir_ + "/lcall.txt"))
      .append(" 2>&1");
  // std::system returns the raw wait status, which is 0 only when the program exited normally with
  // status 0.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadAll(dir_ + "/lcall.txt").rfind(korean, 0), 0u);
}

TEST_F(ShellProgramTest, TheEndOfTheInputQuitsWithoutWritingAStore) {
  const ProgramRun run = Run("");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(kRegisterTitle), std::string::npos) << run.output;
  // The last three characters are the prompt "> " and one more character, so the input ran out at
  // a prompt.
  EXPECT_EQ(run.output.rfind("> "), run.output.size() - 3) << "ends at a prompt: " << run.output;
  EXPECT_FALSE(fs::exists(Store(kAuthFileName)));
}

TEST_F(ShellProgramTest, AStoreCopiedFromElsewhereIsWipedWithItsMessageAndAFailure) {
  if (!PrepareStore())
    GTEST_SKIP() << "this machine has no network adapter to bind a store to";
  // Another machine's binding in the authentication file.
  std::string auth = ReadAll(Store(kAuthFileName));
  ASSERT_EQ(auth.size(), 140u);
  // XOR with the nonzero byte 0x5A changes each of the 16 bytes from offset 72 through 87, so the
  // stored binding no longer matches this machine.
  for (int i = 72; i < 88; ++i)
    auth[i] = static_cast<char>(auth[i] ^ 0x5A);
  std::ofstream(Store(kAuthFileName), std::ios::binary | std::ios::trunc) << auth;

  // The single "ok" dismisses the damage message, and the PIN screen is never reached.
  const ProgramRun run = Run("ok\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(kDamaged), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(kCheckTitle), std::string::npos);
  for (const char* file : {kAuthFileName, kKeyFileName, kServiceFileName}) {
    EXPECT_FALSE(fs::exists(Store(file))) << file;
  }
  // After the wipe, the next start finds no store and asks for a new PIN.
  const ProgramRun next = Run("");
  EXPECT_NE(next.output.find(kRegisterTitle), std::string::npos) << "the next start is a first use";
}

TEST_F(ShellProgramTest, APartialStoreStartsOverWithoutAMessage) {
  if (!PrepareStore())
    GTEST_SKIP() << "this machine has no network adapter to bind a store to";
  // With the key file gone, the start deletes the remaining authentication and service files and
  // shows the registration screen. It shows no "---" message box.
  fs::remove(Store(kKeyFileName));
  const ProgramRun run = Run("");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(kRegisterTitle), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("---"), std::string::npos) << "no message box: " << run.output;
  EXPECT_FALSE(fs::exists(Store(kAuthFileName)));
  EXPECT_FALSE(fs::exists(Store(kServiceFileName)));
}

TEST_F(ShellProgramTest, TheQuitPromptKeepsThePinCheckOnNoAndEndsOnYes) {
  if (!PrepareStore())
    GTEST_SKIP() << "this machine has no network adapter to bind a store to";
  // The input types four digits, and esc asks to quit. "no" returns to the PIN check with the
  // field's text kept, 취소 brings the question back, and "yes" ends. Quitting leaves the stored
  // files as they were.
  const ProgramRun run = Run("1357\nesc\nno\n취소\nyes\n");
  EXPECT_EQ(run.status, 0) << run.output;
  const auto first = run.output.find(kQuit);
  ASSERT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(run.output.find(kQuit, first + 1), std::string::npos) << "asked twice";
  // 1012 is the field's id: the four typed digits are masked, and "<" marks the field that has the
  // focus.
  EXPECT_NE(run.output.find("[1012] **** <"), std::string::npos) << "the field kept its text";
  EXPECT_TRUE(fs::exists(Store(kAuthFileName)));
}

TEST_F(ShellProgramTest, ASecondProgramOnTheSameRootEndsAtOnce) {
  fs::create_directories(root_);
  // The test holds the lock until it ends, so the program sees another instance on the same root,
  // refuses with status 1, and writes no store.
  auto lock = InstanceLock::TryAcquire(root_ + "/.ravo.lock");
  ASSERT_TRUE(lock);
  const ProgramRun run = RunRavoText(dir_, {"--root", root_}, "135790\n135790\n\n", 20);
  EXPECT_EQ(run.status, 1) << "a refused start is no success";
  EXPECT_NE(run.output.find("already running"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(Store(kAuthFileName)));
}

// A root that cannot be used ends the program with its path and the reason; nothing is started.
TEST_F(ShellProgramTest, AnUnusableRootIsNamedWithItsReasonAndAFailure) {
  // A plain file is not usable as the root, and neither is a path beneath it.
  std::ofstream(dir_ + "/plain") << "not a folder";
  fs::create_directories(dir_ + "/locked");
  // With only read and search rights, a user who is not root cannot create a token folder inside.
  fs::permissions(dir_ + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string root;
    std::string reason;
  };
  const Case cases[] = {
      {dir_ + "/plain", "Not a directory"},
      {dir_ + "/plain/token", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    const ProgramRun run = RunRavoText(dir_, {"--root", c.root}, "", 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("ravo: cannot use " + c.root + ": " + c.reason), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("already running"), std::string::npos) << run.output;
  }
  // Root ignores folder permissions: only an ordinary user is kept out of a read-only folder.
  if (::geteuid() != 0) {
    const ProgramRun run = RunRavoText(dir_, {"--root", dir_ + "/locked/token"}, "", 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("ravo: cannot use " + dir_ + "/locked/token: Permission denied"),
              std::string::npos)
        << run.output;
  }
  // Write access is given back so that TearDown can remove the folder.
  fs::permissions(dir_ + "/locked", fs::perms::owner_all);
}

// The user's own root that others may read is narrowed, and res/ and ico/ are the token's own
// whatever their mode.
TEST_F(ShellProgramTest, FoldersOthersMayUseAreNarrowedToTheUser) {
  for (const char* folder : {"", "/res", "/ico"})
    fs::create_directories(root_ + folder);
  // The root is set to 0755 while res/ and ico/ are set to 0777; all three must end at 0700.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  for (const char* folder : {"/res", "/ico"})
    fs::permissions(root_ + folder, fs::perms::all);
  const ProgramRun run = Run("");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* folder : {"", "/res", "/ico"}) {
    EXPECT_EQ(fs::status(root_ + folder).permissions() & fs::perms::all, fs::perms::owner_all)
        << folder;
  }
}

// A root others may write to is shared, not the token's: the program says so and changes nothing.
TEST_F(ShellProgramTest, SharedRootIsRefusedAsItIs) {
  fs::create_directories(root_ + "/res");
  // Mode 01777, writable by everyone with the sticky bit set, marks the root as shared.
  const auto shared = fs::perms::all | fs::perms::sticky_bit;
  fs::permissions(root_, shared);
  const ProgramRun run = Run("");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("cannot use " + root_ + ": it is shared"), std::string::npos)
      << run.output;
  // The mode must be unchanged, sticky bit included. The missing lock file shows the refusal came
  // before any lock was taken.
  EXPECT_EQ(fs::status(root_).permissions(), shared);
  EXPECT_FALSE(fs::exists(root_ + "/.ravo.lock"));
}

}  // namespace
}  // namespace ravo::testing
