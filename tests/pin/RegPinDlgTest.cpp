// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PinWorld.h"
#include "app/Texts.h"
#include "pin/RegPinDlg.h"

namespace ravo::testing {
namespace {

// The expected message texts are compared exactly with what the dialog shows, so any change to the
// dialog's wording has to be made here as well.
constexpr char16_t kLengthMessage[] = u"비밀번호의 자릿수는 최소 6자리 이상입니다.";
constexpr char16_t kMismatch[] = u"비밀번호가 일치하지 않습니다.";
constexpr char16_t kPattern[] = u"비밀번호는 연속된 숫자(1234 또는 4321)을 사용할 수 없습니다.";
constexpr char16_t kSettingFailed[] = u"RAVO 비밀번호 설정 중 오류가 발생하였습니다.";
constexpr char16_t kQuit[] = u"RAVO를 종료하시겠습니까?";
// These are short aliases for the two edit-field ids. The case table uses them both as the field
// to type into and as focus values.
constexpr int kNew = kRegPinNewField;
constexpr int kConfirm = kRegPinConfirmField;

// A first start: the store folder exists, no store file yet.
class RegPinTest : public ::testing::Test {
 protected:
  // Each test starts with the store's folders made but no authentication file. AuthExists
  // therefore starts false, and only a successful registration can make it true.
  void SetUp() override { ASSERT_EQ(app_.MakeStore()->CreateDirectories(), 0); }
  bool AuthExists() const { return std::filesystem::exists(app_.StorePath(kAuthFileName)); }

  TestApp app_;
};

// One validation scenario: the texts typed into the new and confirm fields, the field focused just
// before OK, the one message expected, and the field the dialog must focus afterwards.
struct ValidationCase {
  const char* what;
  std::u16string first;
  std::u16string second;
  int focusBefore;
  std::u16string message;
  int focusAfter;
};

// The cases pin down the order of the rules: the new PIN's length, then the confirmation's length,
// then equality, and only then the sequence rule. A length or mismatch failure moves focus to the
// field it names. A sequence failure leaves focus where it was: confirm stays confirm and new
// stays new.
TEST_F(RegPinTest, EachRuleInItsOrderWithItsMessageAndFocus) {
  const ValidationCase cases[] = {
      {"five digits in the new PIN", u"12345", u"135790", kConfirm, kLengthMessage, kNew},
      {"both fields short: the first is named", u"1", u"2", kConfirm, kLengthMessage, kNew},
      {"five digits in the confirmation", u"135790", u"13579", kNew, kLengthMessage, kConfirm},
      {"different PINs", u"135790", u"135791", kConfirm, kMismatch, kNew},
      {"different PINs that both break the pattern rule: mismatch first", u"111111", u"222222",
       kConfirm, kMismatch, kNew},
      {"equal PINs that break the pattern rule, focus stays", u"123456", u"123456", kConfirm,
       kPattern, kConfirm},
      {"three separate doubles", u"1150770992", u"1150770992", kNew, kPattern, kNew},
  };
  // Each case builds its own TestApp so that messages, focus and store files from one case cannot
  // carry into the next. The fixture's app_ is not used here.
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    ASSERT_EQ(app.MakeStore()->CreateDirectories(), 0);
    // The scripted steps run in order: type both fields, set focus, press OK, acknowledge the
    // expected message, check the still-open dialog, then cancel and answer Yes to the quit
    // question. That last Yes is what ends the modal run with kCancel.
    app.ui.Type("CRegPinDlg", kNew, c.first)
        .Type("CRegPinDlg", kConfirm, c.second)
        .Do("CRegPinDlg", [&](Screen&, ScriptedWindow& w) { w.SetFocus(c.focusBefore); })
        .Ok("CRegPinDlg")
        .Answer(MsgResult::kOk, c.message)
        .Do("CRegPinDlg",
            [&](Screen&, ScriptedWindow& w) {
              EXPECT_EQ(w.Focus(), c.focusAfter);
              EXPECT_EQ(w.EditText(kNew), c.first) << "fields keep their text";
              EXPECT_EQ(w.EditText(kConfirm), c.second);
            })
        .Cancel("CRegPinDlg")
        .Answer(MsgResult::kYes, kQuit);
    CRegPinDlg screen(app.context);
    EXPECT_EQ(app.ui.RunModal(screen), DialogResult::kCancel);
    // The two messages are the validation message and the quit question, and the validation
    // message carries no icon.
    EXPECT_EQ(app.ui.Messages().size(), 2u);
    EXPECT_EQ(app.ui.Messages().at(0).icon, MsgIcon::kNone);
    // A failed validation leaves no PIN result and creates no authentication file.
    EXPECT_TRUE(screen.ResultPin().empty());
    EXPECT_FALSE(std::filesystem::exists(app.StorePath(kAuthFileName)));
  }
}

TEST_F(RegPinTest, RegistersAFreshAuthenticationFileBeforeClosing) {
  // Both fields are capped at 16 digits, so the 17th confirmation digit is dropped. The two fields
  // then match, and the register command succeeds without an OK press.
  app_.ui.Type("CRegPinDlg", kNew, u"1357913579135791")
      .Type("CRegPinDlg", kConfirm, u"13579135791357917")  // the 17th digit is refused
      .Command("CRegPinDlg", kCmdRegPinRegister);
  CRegPinDlg screen(app_.context);
  // No answer is scripted, and the message list is checked to be empty, so a successful
  // registration shows no message box.
  EXPECT_EQ(app_.ui.RunModal(screen), DialogResult::kOk);
  EXPECT_EQ(screen.ResultPin(), u"1357913579135791");
  EXPECT_TRUE(app_.ui.Messages().empty());

  const auto auth = ReadStoreFile(app_, kAuthFileName);
  ASSERT_TRUE(auth);
  // A freshly registered file is exactly 140 bytes, and CountInAuthBytes reads zero from it.
  EXPECT_EQ(auth->size(), 140u);
  EXPECT_EQ(CountInAuthBytes(*auth), 0);
  auto store = app_.MakeStore();
  // VerifyPin returns 0 for the registered PIN. It returns -2 for the same digits without the last
  // one, so a prefix of the PIN does not verify.
  EXPECT_EQ(store->VerifyPin(PinKey(std::u16string_view(u"1357913579135791"))), 0);
  EXPECT_EQ(store->VerifyPin(PinKey(std::u16string_view(u"135791357913579"))), -2);
  EXPECT_EQ(store->CheckDevice(), 0) << "bound to this machine";
}

TEST_F(RegPinTest, FieldsAreMaskedDigitOnlyAndTheFirstHasFocus) {
  // The check runs inside the dialog, so the step ends the dialog itself; that EndDialog is what
  // lets RunModal return, and its result is not checked.
  app_.ui.Do("CRegPinDlg", [](Screen&, ScriptedWindow& w) {
    EXPECT_EQ(w.Focus(), kNew);
    EXPECT_EQ(w.MenuId(), 163);
    for (const int id : {kNew, kConfirm}) {
      SCOPED_TRACE(id);
      const auto& field = w.Edits().at(id);
      EXPECT_TRUE(field.control.masked);
      EXPECT_TRUE(field.control.digitsOnly);
      EXPECT_EQ(field.control.maxLength, 16);
    }
    w.EndDialog(DialogResult::kCancel);
  });
  CRegPinDlg screen(app_.context);
  app_.ui.RunModal(screen);
}

// Cancel asks the quit question. No returns to the dialog with the typed text kept, and only the
// later Yes closes it. The question is shown with the question icon.
TEST_F(RegPinTest, CancelAsksAndNoKeepsTheScreen) {
  app_.ui.Type("CRegPinDlg", kNew, u"135790")
      .Command("CRegPinDlg", kCmdRegPinCancel)
      .Answer(MsgResult::kNo, kQuit)
      .Do("CRegPinDlg", [](Screen&, ScriptedWindow& w) { EXPECT_EQ(w.EditText(kNew), u"135790"); })
      .Cancel("CRegPinDlg")
      .Answer(MsgResult::kYes, kQuit);
  CRegPinDlg screen(app_.context);
  EXPECT_EQ(app_.ui.RunModal(screen), DialogResult::kCancel);
  EXPECT_FALSE(AuthExists());
  EXPECT_EQ(app_.ui.Messages().at(0).icon, MsgIcon::kQuestion);
}

// Three different faults each make saving fail. The dialog then shows the setting-failed message,
// and RunToEnd yields kExitFailure rather than a dialog result, with no PIN and no file left
// behind.
TEST(RegPinFaultTest, AFileThatCannotBeWrittenEndsTheProgramWithAFailure) {
  struct Case {
    const char* what;
    std::function<void(FakeDiskApp&)> fault;
  } cases[] = {
      {"read-only store folder",
       [](FakeDiskApp& a) { a.files.SetReadOnly(a.context.paths.StoreDirectory()); }},
      {"the write fails", [](FakeDiskApp& a) { a.files.FailNth(FakeFileSystem::Op::kWrite, 1); }},
      {"no machine identity", [](FakeDiskApp& a) { a.adapters.Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDiskApp app;
    // The folders are made before the fault is injected, so creating them is never the step that
    // fails.
    ASSERT_EQ(app.MakeStore()->CreateDirectories(), 0);
    c.fault(app);
    app.ui.Type("CRegPinDlg", kNew, u"135790")
        .Type("CRegPinDlg", kConfirm, u"135790")
        .Ok("CRegPinDlg")
        .Answer(MsgResult::kOk, kSettingFailed);
    CRegPinDlg screen(app.context);
    EXPECT_EQ(app.ui.RunToEnd(screen), kExitFailure);
    EXPECT_TRUE(screen.ResultPin().empty());
    EXPECT_FALSE(app.files.Exists(app.StorePath(kAuthFileName)));
  }
}

}  // namespace
}  // namespace ravo::testing
