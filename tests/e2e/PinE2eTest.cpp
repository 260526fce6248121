// SPDX-License-Identifier: Apache-2.0
// The PIN screens through the real program: the terminal front end on a pipe, and the pictures
// of --screenshots.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ProgramRun.h"
#include "platform/Linux.h"
#include "store/PinKey.h"
#include "store/TokenStore.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPin[] = "135790";

// A fresh folder for one test: the token's root and the files that feed and record the program.
class PinProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravo-pin-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/token";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program on the terminal front end with `input` on a pipe.
  ProgramRun RunText(const std::string& input) {
    return RunRavoText(dir_, {"--root", root_}, input, 60);
  }

  std::string Store(const char* name) const { return root_ + "/res/" + name; }

  std::unique_ptr<TokenStore> MakeStore() {
    return std::make_unique<TokenStore>(*files_, *adapters_, *clock_, root_ + "/res",
                                        root_ + "/ico");
  }

  // The store a start finds on this machine: all three files under kPin. False when this machine
  // has no adapter to bind a store to (the program cannot keep one here either).
  bool PrepareStore() {
    auto store = MakeStore();
    const PinKey key{std::string_view(kPin)};
    EXPECT_EQ(store->CreateDirectories(), 0);
    const int registered = store->RegisterPin(key);
    if (registered != 0)
      return false;
    EXPECT_EQ(store->SaveKeys(key), 0);
    EXPECT_EQ(store->SaveServices(key), 0);
    return true;
  }

  std::int32_t StoredCount() const {
    const std::string auth = ReadAll(Store(kAuthFileName));
    if (auth.size() < 140)
      return -1;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<std::uint8_t>(auth[68 + i]);
    return static_cast<std::int32_t>(v);
  }
  void SetStoredCount(std::int32_t count) {
    std::string auth = ReadAll(Store(kAuthFileName));
    ASSERT_EQ(auth.size(), 140u);
    for (int i = 0; i < 4; ++i)
      auth[68 + i] = static_cast<char>(static_cast<std::uint32_t>(count) >> (8 * i));
    std::ofstream(Store(kAuthFileName), std::ios::binary | std::ios::trunc) << auth;
  }

  std::string dir_;
  std::string root_;
  std::unique_ptr<FileSystem> files_ = MakeLinuxFileSystem();
  std::unique_ptr<NetAdapterList> adapters_ = MakeLinuxNetAdapters();
  std::unique_ptr<Clock> clock_ = MakeSystemClock();
};

TEST_F(PinProgramTest, FirstStartRegistersThePinTypedOnTheTerminal) {
  // Five digits first: the length message; the focus returns to the new PIN, whose text is kept,
  // so one more digit completes it. Then the confirmation and the OK key. The empty list then
  // asks for a first service, which is declined.
  const ProgramRun run = RunText("13579\n\nok\n0\n135790\n\nno\n");
  SCOPED_TRACE(run.output);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("RAVO 신규 비밀번호를 등록하세요."), std::string::npos);
  EXPECT_NE(run.output.find("비밀번호의 자릿수는 최소 6자리 이상입니다."), std::string::npos);
  EXPECT_NE(run.output.find("[1003] ***** <"), std::string::npos) << "masked, focused again";
  EXPECT_NE(run.output.find("[1004] ******"), std::string::npos);
  EXPECT_EQ(run.output.find("13579"), std::string::npos) << "no digit of the PIN is shown";
  if (run.output.find("RAVO 비밀번호 설정 중 오류가 발생하였습니다.") != std::string::npos)
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";

  ASSERT_TRUE(fs::exists(Store(kAuthFileName)));
  EXPECT_EQ(fs::file_size(Store(kAuthFileName)), 140u);
  EXPECT_EQ(StoredCount(), 0);
  auto store = MakeStore();
  EXPECT_EQ(store->VerifyPin(PinKey(std::string_view(kPin))), 0);
  EXPECT_EQ(store->CheckDevice(), 0);
}

TEST_F(PinProgramTest, WrongEntriesCountOverStartsAndTheRightPinOpens) {
  if (!PrepareStore())
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";

  // Three wrong entries, then the quit prompt.
  const ProgramRun first = RunText("246802\n\n\n111111\n\n\n975319\n\n\nesc\nyes\n");
  {
    SCOPED_TRACE(first.output);
    EXPECT_EQ(first.status, 0);
    EXPECT_NE(first.output.find("RAVO 비밀번호를 입력하세요."), std::string::npos);
    for (const char* count : {"(1)", "(2)", "(3)"}) {
      EXPECT_NE(first.output.find(std::string("비밀번호가 올바르지 않습니다. 오류횟수") + count),
                std::string::npos)
          << count;
    }
    EXPECT_NE(first.output.find("RAVO를 종료하시겠습니까?"), std::string::npos);
  }
  EXPECT_EQ(StoredCount(), 3);

  // The next start goes on from there; the right PIN opens the list without resetting it.
  const ProgramRun second = RunText("246802\n\n\n135790\n\nno\n");
  SCOPED_TRACE(second.output);
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.output.find("오류횟수(4)"), std::string::npos);
  EXPECT_NE(second.output.find("신규 RAVO를 등록하시겠습니까?"), std::string::npos)
      << "the right PIN opens the empty list";
  EXPECT_EQ(StoredCount(), 4);
}

TEST_F(PinProgramTest, TenthWrongEntryDeletesTheStoreAndEndsWithAFailure) {
  if (!PrepareStore())
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  SetStoredCount(9);
  const ProgramRun run = RunText("246802\n\n\n");
  SCOPED_TRACE(run.output);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("비밀번호 10회 오류로 발급된 RAVO키를 삭제합니다."), std::string::npos);
  EXPECT_FALSE(fs::exists(Store(kKeyFileName)));
  EXPECT_FALSE(fs::exists(Store(kServiceFileName)));
  EXPECT_FALSE(fs::exists(Store(kAuthFileName)));
}

TEST_F(PinProgramTest, DamagedAuthenticationFileEndsWithAFailureAndKeepsTheStore) {
  if (!PrepareStore())
    GTEST_SKIP() << "this machine has no network adapter to bind the store to";
  fs::resize_file(Store(kAuthFileName), 139);
  const ProgramRun run = RunText("135790\n\n\n");
  SCOPED_TRACE(run.output);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("RAVO키가 손상되었습니다."), std::string::npos);
  EXPECT_TRUE(fs::exists(Store(kKeyFileName)));
  EXPECT_EQ(fs::file_size(Store(kAuthFileName)), 139u);
}

TEST_F(PinProgramTest, ScreenshotsHoldThePinScreensAtEverySize) {
  for (const auto& [w, h] : ProfileSizes()) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(size);
    const std::string shots = dir_ + "/shots-" + size;
    const std::string log = dir_ + "/shots.log";
    ASSERT_EQ(RunRavoScreenshots(shots, size, log), 0) << ReadAll(log);
    for (const char* screen : {"CChkPinDlg", "CRegPinDlg", "CModPinDlg"}) {
      SCOPED_TRACE(screen);
      const auto png = PngSize(shots + "/" + screen + ".png");
      ASSERT_TRUE(png.has_value());
      EXPECT_EQ(png->first, w);
      EXPECT_EQ(png->second, h);
    }
  }
}

}  // namespace
}  // namespace ravo::testing
