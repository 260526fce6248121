// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Korean.h"
#include "PinWorld.h"
#include "app/Texts.h"
#include "pin/ChkPinDlg.h"

namespace ravo::testing {
namespace {

constexpr char16_t kPin[] = u"135790";
constexpr char16_t kWrongPin[] = u"246802";
// The expected texts are compared whole against what the scripted UI shows, so each must match the
// screen's wording character for character, including spaces and line breaks.
constexpr char16_t kLengthMessage[] = u"비밀번호의 자릿수는 최소 6자리 이상입니다.";
constexpr char16_t kLockout[] = u"비밀번호 10회 오류로 발급된 RAVO키를 삭제합니다.";
constexpr char16_t kDamaged[] = u"RAVO키가 손상되었습니다.\n프로그램을 종료합니다.";
constexpr char16_t kQuit[] = u"RAVO를 종료하시겠습니까?";

// Builds the wrong-PIN message with the count in parentheses, so Wrong(3) ends in "(3)". Each
// digit from std::to_string is widened one char at a time, because it yields a narrow ASCII
// string.
std::u16string Wrong(int count) {
  std::u16string text = u"비밀번호가 올바르지 않습니다. 오류횟수(";
  for (char c : std::to_string(count))
    text.push_back(static_cast<char16_t>(c));
  return text + u")";
}

// A registered store on the real disk; the check screen runs over it as at a start.
class ChkPinTest : public ::testing::Test {
 protected:
  // Every test starts from a store registered with kPin, so the stored failure count begins at 0.
  void SetUp() override { app_.RegisteredStore(kPin); }

  // Reads the count straight from the file on disk rather than from any loaded store, so it shows
  // what the next start would see. The dereference assumes the authentication file exists.
  std::int32_t StoredCount() const { return CountInAuthBytes(*ReadStoreFile(app_, kAuthFileName)); }
  // Rewrites the whole authentication file with only the four count bytes changed, standing in for
  // wrong entries from earlier starts. The same number of bytes is written back, so the file's
  // length is unchanged.
  void SetStoredCount(std::int32_t count) {
    Bytes auth = *ReadStoreFile(app_, kAuthFileName);
    PutCountInAuthBytes(auth, count);
    std::ofstream(app_.StorePath(kAuthFileName), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(auth.data()),
               static_cast<std::streamsize>(auth.size()));
  }
  bool Exists(const char* name) const { return std::filesystem::exists(app_.StorePath(name)); }

  // Types the PIN and presses the platform's OK key.
  void Enter(const std::u16string& pin) {
    // Scripted steps are queued on the UI and consumed in order when a screen with this class name
    // runs, so they must be queued before Run or RunToEnd.
    app_.ui.Type("CChkPinDlg", kChkPinField, pin).Ok("CChkPinDlg");
  }

  // Returns only this screen's dialog result. RunToEnd below also reports the status the program
  // ended with, or no value if it did not end.
  DialogResult Run(CChkPinDlg& screen) { return app_.ui.RunModal(screen); }

  // Runs one screen to its end by the program's end; the status it ended with.
  std::optional<int> RunToEnd() {
    // A new screen on each call, as at a new start of the program.
    CChkPinDlg screen(app_.context);
    return app_.ui.RunToEnd(screen);
  }

  TestApp app_;
};

TEST_F(ChkPinTest, RightPinClosesWithItAndCountsNothing) {
  Enter(kPin);
  CChkPinDlg screen(app_.context);
  EXPECT_EQ(Run(screen), DialogResult::kOk);
  EXPECT_EQ(screen.ResultPin(), kPin);
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_TRUE(app_.ui.Messages().empty());
}

TEST_F(ChkPinTest, FieldIsMaskedDigitOnlyAndStopsAtSixteen) {
  CChkPinDlg screen(app_.context);
  // Runs inside the open dialog. Typing 19 characters that include an 'a' must leave exactly 16
  // digits, which shows both that non-digits are dropped and that input stops at sixteen.
  app_.ui.Do("CChkPinDlg", [](Screen&, ScriptedWindow& w) {
    const auto& field = w.Edits().at(kChkPinField);
    EXPECT_TRUE(field.control.masked);
    EXPECT_TRUE(field.control.digitsOnly);
    EXPECT_EQ(w.Focus(), kChkPinField);
    EXPECT_EQ(w.MenuId(), 165);
    w.Type(kChkPinField, u"12a3456789012345678");
    EXPECT_EQ(w.EditText(kChkPinField), u"1234567890123456");
    // Ends the dialog from inside the script so that Run returns.
    w.EndDialog(DialogResult::kCancel);
  });
  Run(screen);
}

TEST_F(ChkPinTest, FiveCharactersShowTheLengthMessageAndCountNothing) {
  Enter(u"12345");
  // Five characters are answered with the length message and the count stays 0, so a short PIN is
  // refused before it is counted.
  app_.ui.Answer(MsgResult::kOk, kLengthMessage)
      .Do("CChkPinDlg",
          [](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(w.EditText(kChkPinField), u"12345") << "the field keeps its text";
            // Puts the right PIN into the field that kept "12345", so the Ok queued next closes
            // the screen.
            w.SetEditText(kChkPinField, kPin);
          })
      .Ok("CChkPinDlg");
  CChkPinDlg screen(app_.context);
  EXPECT_EQ(Run(screen), DialogResult::kOk);
  EXPECT_EQ(StoredCount(), 0);
}

TEST_F(ChkPinTest, WrongPinEmptiesTheFieldAndSavesTheRaisedCountBeforeSayingIt) {
  Enter(kWrongPin);
  app_.ui.Answer(MsgResult::kOk, Wrong(1));
  bool checkedAtMessage = false;
  // The hook runs at the moment the message is shown. It therefore sees the file and the field as
  // they are then, which proves the raised count is saved and the field emptied before the user is
  // told.
  app_.ui.SetMessageHook([&](const ShownMessage& m) {
    if (m.text != Wrong(1))
      return;
    checkedAtMessage = true;
    EXPECT_EQ(StoredCount(), 1) << "the file holds the new count when it is reported";
    // Top() is the window beneath the message, which is the check screen itself.
    EXPECT_EQ(app_.ui.Top()->EditText(kChkPinField), u"");
    EXPECT_EQ(m.buttons, MsgButtons::kOk);
    EXPECT_EQ(m.icon, MsgIcon::kNone);
  });
  // After the message is dismissed the field is still empty and the same screen is waiting, ready
  // for the next Enter.
  app_.ui.Do("CChkPinDlg", [](Screen&, ScriptedWindow& w) {
    EXPECT_EQ(w.EditText(kChkPinField), u"") << "the screen stays open for another try";
  });
  Enter(kPin);
  CChkPinDlg screen(app_.context);
  EXPECT_EQ(Run(screen), DialogResult::kOk);
  EXPECT_TRUE(checkedAtMessage);
  EXPECT_EQ(StoredCount(), 1) << "a right PIN does not reset the count";
}

TEST_F(ChkPinTest, WrongEntriesAddUpOverStarts) {
  // Three wrong entries in one start; the messages must read counts 1, 2 and 3.
  for (int i = 1; i <= 3; ++i) {
    Enter(kWrongPin);
    app_.ui.Answer(MsgResult::kOk, Wrong(i));
  }
  // Cancel brings up the quit prompt, and Yes ends the program with kExitOk.
  app_.ui.Cancel("CChkPinDlg").Answer(MsgResult::kYes, kQuit);
  EXPECT_EQ(RunToEnd(), kExitOk);
  EXPECT_EQ(StoredCount(), 3);

  // The next start.
  Enter(kWrongPin);
  // The count carries on from the 3 held in the file, so the first wrong entry of this start
  // reports 4.
  app_.ui.Answer(MsgResult::kOk, Wrong(4));
  Enter(kPin);
  CChkPinDlg next(app_.context);
  EXPECT_EQ(Run(next), DialogResult::kOk);
  EXPECT_EQ(StoredCount(), 4);
}

TEST_F(ChkPinTest, RightPinAfterWrongOnesLeavesTheStoredCount) {
  // Seven earlier wrong entries are written to disk first; a right PIN must leave 7 in place.
  SetStoredCount(7);
  Enter(kPin);
  CChkPinDlg screen(app_.context);
  EXPECT_EQ(Run(screen), DialogResult::kOk);
  EXPECT_EQ(StoredCount(), 7);
}

TEST_F(ChkPinTest, TenthWrongEntryDeletesTheStoreThenSaysSoAndEnds) {
  // With 9 stored, the next wrong entry is the tenth.
  SetStoredCount(9);
  Enter(kWrongPin);
  app_.ui.Answer(MsgResult::kOk, kLockout);
  // At the lockout message all three store files must already be gone, so the deletion comes
  // before the notice.
  app_.ui.SetMessageHook([&](const ShownMessage&) {
    EXPECT_FALSE(Exists(kKeyFileName));
    EXPECT_FALSE(Exists(kServiceFileName));
    EXPECT_FALSE(Exists(kAuthFileName));
  });
  EXPECT_EQ(RunToEnd(), kExitFailure);
  // Only the lockout message is shown; the tenth wrong entry gets no count message.
  EXPECT_EQ(app_.ui.MessageTexts(), std::vector<std::u16string>{kLockout});
  // A new store over the same folder finds no store files at all.
  EXPECT_EQ(app_.MakeStore()->FilesExist(), 0) << "the next start is a first use";
}

// Toggles bits of one byte in place: it reads the byte, XORs it with the mask and writes it back
// at the same offset. The read position and the write position are each set, because an fstream
// needs a seek between reading and writing.
void FlipByte(const std::string& path, std::size_t at, std::uint8_t mask) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(static_cast<std::streamoff>(at));
  const char byte = static_cast<char>(file.get() ^ mask);
  file.seekp(static_cast<std::streamoff>(at));
  file.put(byte);
}

TEST(ChkPinDamagedTest, UnreadableAuthenticationFileEndsWithoutDeletingAnything) {
  // Each case damages only the authentication file of a new registered store and then enters the
  // right PIN. For the count cases, byte 69 is the second byte of the little-endian count at 68,
  // so flipping bit 0 of a zero count gives 0x00000100 = 256. Setting 0x80 in byte 71, the top
  // byte, gives 0x80000000, which is negative as int32.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    bool authRemains;
  } cases[] = {
      {"truncated to 139 bytes", [](const std::string& p) { std::filesystem::resize_file(p, 139); },
       true},
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }, false},
      // Counts no start writes: a flipped byte, not ten wrong PINs.
      {"count 256", [](const std::string& p) { FlipByte(p, 69, 0x01); }, true},
      {"count below zero", [](const std::string& p) { FlipByte(p, 71, 0x80); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    app.RegisteredStore(kPin);
    c.damage(app.StorePath(kAuthFileName));
    // The snapshot is taken after the damage, so the comparison below shows the screen wrote
    // nothing back. For the missing file it is nullopt, and it is not compared.
    const std::optional<Bytes> damaged = ReadStoreFile(app, kAuthFileName);
    app.ui.Type("CChkPinDlg", kChkPinField, kPin).Ok("CChkPinDlg").Answer(MsgResult::kOk, kDamaged);
    CChkPinDlg screen(app.context);
    EXPECT_EQ(app.ui.RunToEnd(screen), kExitFailure);
    // A damaged file ends the screen with no PIN, even though the right PIN was typed.
    EXPECT_TRUE(screen.ResultPin().empty());
    EXPECT_TRUE(std::filesystem::exists(app.StorePath(kKeyFileName)));
    EXPECT_TRUE(std::filesystem::exists(app.StorePath(kServiceFileName)));
    if (c.authRemains) {
      EXPECT_EQ(ReadStoreFile(app, kAuthFileName), damaged) << "left exactly as it was";
    }
  }
}

// At the quit prompt, No returns to the screen with the partly typed "1357" kept. Cancel then asks
// again, and Yes ends the program with kExitOk.
TEST_F(ChkPinTest, QuitPromptNoKeepsTheFieldYesEndsTheProgramAsAUsersQuit) {
  app_.ui.Type("CChkPinDlg", kChkPinField, u"1357")
      .Command("CChkPinDlg", kCmdChkPinCancel)
      .Answer(MsgResult::kNo, kQuit)
      .Do("CChkPinDlg",
          [](Screen&, ScriptedWindow& w) { EXPECT_EQ(w.EditText(kChkPinField), u"1357"); })
      .Cancel("CChkPinDlg")
      .Answer(MsgResult::kYes, kQuit);
  EXPECT_EQ(RunToEnd(), kExitOk);
  // Messages().at(0) is the first quit prompt; it carries a question icon and Yes/No buttons,
  // unlike the wrong-PIN message.
  EXPECT_EQ(app_.ui.Messages().at(0).icon, MsgIcon::kQuestion);
  EXPECT_EQ(app_.ui.Messages().at(0).buttons, MsgButtons::kYesNo);
}

TEST_F(ChkPinTest, SoftKeyOkChecksLikeTheOkKey) {
  // The soft-key command kCmdChkPinOk goes through the same check as the OK key.
  app_.ui.Type("CChkPinDlg", kChkPinField, kPin).Command("CChkPinDlg", kCmdChkPinOk);
  CChkPinDlg screen(app_.context);
  EXPECT_EQ(Run(screen), DialogResult::kOk);
  EXPECT_EQ(screen.ResultPin(), kPin);
}

// Faults the real disk cannot show when the tests run as root.
class ChkPinFaultTest : public ::testing::Test {
 protected:
  // Same setup as ChkPinTest, but on the in-memory disk, so the helpers read and write through
  // app_.files instead of the real filesystem.
  void SetUp() override { app_.RegisteredStore(kPin); }
  std::int32_t StoredCount() const { return CountInAuthBytes(*app_.Read(kAuthFileName)); }
  void SetStoredCount(std::int32_t count) {
    Bytes auth = *app_.Read(kAuthFileName);
    PutCountInAuthBytes(auth, count);
    app_.files.AddFile(app_.StorePath(kAuthFileName), auth);
  }
  std::optional<int> RunToEnd(CChkPinDlg& screen) { return app_.ui.RunToEnd(screen); }

  FakeDiskApp app_;
};

// In each case the raised count cannot be saved. The screen must then show only the damaged
// message, never a count the file does not hold, and end with kExitFailure.
TEST_F(ChkPinFaultTest, WrongEntryThatCannotBeSavedEndsAsADamagedKey) {
  struct Case {
    const char* what;
    std::function<void(FakeDiskApp&)> fault;
  } cases[] = {
      {"read-only authentication file",
       [](FakeDiskApp& a) { a.files.SetReadOnly(a.StorePath(kAuthFileName)); }},
      {"read-only store folder",
       [](FakeDiskApp& a) { a.files.SetReadOnly(a.context.paths.StoreDirectory()); }},
      {"every write fails",
       [](FakeDiskApp& a) { a.files.FailNth(FakeFileSystem::Op::kWrite, 1, true); }},
      {"the rename fails",
       [](FakeDiskApp& a) { a.files.FailNth(FakeFileSystem::Op::kRename, 1, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDiskApp app;
    app.RegisteredStore(kPin);
    // The fault is switched on after registration, so setup writes still succeed and only the
    // screen's own write is hit.
    c.fault(app);
    app.ui.Type("CChkPinDlg", kChkPinField, kWrongPin)
        .Ok("CChkPinDlg")
        .Answer(MsgResult::kOk, kDamaged);
    CChkPinDlg screen(app.context);
    EXPECT_EQ(app.ui.RunToEnd(screen), kExitFailure);
    EXPECT_EQ(app.ui.MessageTexts(), std::vector<std::u16string>{kDamaged})
        << "no count is reported that the file does not hold";
    // Faults and read-only flags are lifted before the checks, so the checks read the fake disk
    // normally.
    app.files.ClearFaults();
    app.files.SetReadOnly(app.StorePath(kAuthFileName), false);
    app.files.SetReadOnly(app.context.paths.StoreDirectory(), false);
    EXPECT_TRUE(app.files.Exists(app.StorePath(kKeyFileName)));
    EXPECT_TRUE(app.files.Exists(app.StorePath(kServiceFileName)));
    // VerifyPin returning 0 shows the store still opens with the registered PIN after the failed
    // save.
    EXPECT_EQ(app.MakeStore()->VerifyPin(PinKey(std::u16string_view(kPin))), 0);
  }
}

TEST_F(ChkPinFaultTest, LockoutWhoseDeletionFailsKeepsTheStoreLockedForEveryPin) {
  SetStoredCount(9);
  // Only the deletion fails, so the tenth entry is saved but the files stay.
  app_.files.FailNth(FakeFileSystem::Op::kRemove, 1, true);
  app_.ui.Type("CChkPinDlg", kChkPinField, kWrongPin)
      .Ok("CChkPinDlg")
      .Answer(MsgResult::kOk, kLockout)
      .Answer(MsgResult::kOk, Korean(TextId::kWipeFailedMessage));
  CChkPinDlg first(app_.context);
  EXPECT_EQ(RunToEnd(first), kExitFailure);
  ASSERT_TRUE(app_.files.Exists(app_.StorePath(kAuthFileName)));
  // The file holds 10, which keeps every later start locked.
  EXPECT_EQ(StoredCount(), 10);

  // The next start: even the right PIN opens nothing, and the deletion is tried again.
  app_.files.ClearFaults();
  // With the faults cleared, even kPin gets only the lockout message, and this time the three
  // files are deleted.
  app_.ui.Type("CChkPinDlg", kChkPinField, kPin).Ok("CChkPinDlg").Answer(MsgResult::kOk, kLockout);
  CChkPinDlg second(app_.context);
  EXPECT_EQ(RunToEnd(second), kExitFailure);
  EXPECT_TRUE(second.ResultPin().empty());
  EXPECT_FALSE(app_.files.Exists(app_.StorePath(kAuthFileName)));
  EXPECT_FALSE(app_.files.Exists(app_.StorePath(kKeyFileName)));
  EXPECT_FALSE(app_.files.Exists(app_.StorePath(kServiceFileName)));
}

}  // namespace
}  // namespace ravo::testing
