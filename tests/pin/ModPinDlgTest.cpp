// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PinWorld.h"
#include "app/Texts.h"
#include "pin/ChkPinDlg.h"
#include "pin/ModPinDlg.h"
#include "pin/PinChange.h"
#include "store/Records.h"

namespace ravo::testing {
namespace {

constexpr char16_t kPin[] = u"135790";
constexpr char16_t kNewPin[] = u"246802";
constexpr char16_t kLengthMessage[] = u"비밀번호의 자리수는 최소 6자리 이상입니다.";
constexpr char16_t kSame[] = u"기존 비밀번호와 다른 신규 비밀번호를 입력하세요.";
constexpr char16_t kPattern[] = u"비밀번호는 연속된 숫자(1234 또는 4321)을 사용할 수 없습니다.";
constexpr char16_t kWrongCurrent[] = u"기존 비밀번호가 올바르지 않습니다.";
constexpr char16_t kDamaged[] = u"NEVA키가 손상되었습니다.\n프로그램을 종료합니다.";
constexpr char16_t kChanged[] = u"RAVO 비밀번호가 변경되었습니다.";
constexpr char16_t kChangeFailed[] = u"RAVO 비밀번호 변경중 오류가 발생하였습니다.";
// Short names for the two field ids, used as both field and focus values.
constexpr int kCurrent = kModPinCurrentField;
constexpr int kNew = kModPinNewField;

// One validation row: the two typed texts, the focus set before the command, the one expected
// message and the focus expected after it.
struct ValidationCase {
  const char* what;
  std::u16string current;
  std::u16string fresh;
  int focusBefore;
  std::u16string message;
  int focusAfter;
};

TEST(ModPinTest, EachRuleInItsOrderWithItsMessageAndFocus) {
  // The message order shows the rules being checked from first to last. A length error in the
  // current PIN moves focus there even when focus was on the new field, and the reverse for the
  // new PIN. The fourth row shows the pattern rule on the new PIN wins over a wrong current PIN.
  const ValidationCase cases[] = {
      {"five digits in the current PIN", u"13579", kNewPin, kNew, kLengthMessage, kCurrent},
      {"five digits in the new PIN", kPin, u"24680", kCurrent, kLengthMessage, kNew},
      {"the current PIN typed as the new one", kPin, kPin, kNew, kSame, kNew},
      {"a wrong current PIN and a new one that breaks the pattern rule: pattern first", u"000000",
       u"111111", kNew, kPattern, kNew},
      {"three separated ascending steps", kPin, u"12934056", kCurrent, kPattern, kCurrent},
      {"a wrong current PIN", u"000000", kNewPin, kNew, kWrongCurrent, kNew},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    app.RegisteredStore(kPin);
    // Snapshot taken to show nothing is written. Unlike the check screen, a wrong current PIN here
    // raises no count.
    const auto authBefore = ReadStoreFile(app, kAuthFileName);
    app.ui.Type("CModPinDlg", kCurrent, c.current)
        .Type("CModPinDlg", kNew, c.fresh)
        .Do("CModPinDlg", [&](Screen&, ScriptedWindow& w) { w.SetFocus(c.focusBefore); })
        .Command("CModPinDlg", kCmdModPinChange)
        .Answer(MsgResult::kOk, c.message)
        .Do("CModPinDlg",
            [&](Screen&, ScriptedWindow& w) {
              EXPECT_EQ(w.Focus(), c.focusAfter);
              EXPECT_EQ(w.EditText(kCurrent), c.current) << "fields keep their text";
              EXPECT_EQ(w.EditText(kNew), c.fresh);
            })
        .Cancel("CModPinDlg");
    CModPinDlg screen(app.context);
    EXPECT_EQ(app.ui.RunModal(screen), DialogResult::kCancel);
    // Exactly one message per case: the first rule that fails stops the checking.
    EXPECT_EQ(app.ui.Messages().size(), 1u);
    EXPECT_TRUE(screen.ResultPin().empty());
    EXPECT_EQ(ReadStoreFile(app, kAuthFileName), authBefore)
        << "nothing is written, and a wrong current PIN is not counted";
  }
}

TEST(ModPinTest, SamePinIsRefusedWithoutConsultingTheStore) {
  TestApp app;
  app.RegisteredStore(kPin);
  // Without the authentication file any store lookup would fail. The same-PIN message still
  // appearing shows this rule is applied before the store is consulted.
  std::filesystem::remove(app.StorePath(kAuthFileName));
  app.ui.Type("CModPinDlg", kCurrent, kPin)
      .Type("CModPinDlg", kNew, kPin)
      .Ok("CModPinDlg")
      .Answer(MsgResult::kOk, kSame)
      .Cancel("CModPinDlg");
  CModPinDlg screen(app.context);
  EXPECT_EQ(app.ui.RunModal(screen), DialogResult::kCancel);
}

// The screen only validates. It returns the new PIN and leaves the file as it was, and the
// re-keying is left to ChangePinStep.
TEST(ModPinTest, RightCurrentPinReturnsTheNewOneAndChangesNothingOnDisk) {
  TestApp app;
  app.RegisteredStore(kPin);
  const auto authBefore = ReadStoreFile(app, kAuthFileName);
  app.ui.Type("CModPinDlg", kCurrent, kPin).Type("CModPinDlg", kNew, kNewPin).Ok("CModPinDlg");
  CModPinDlg screen(app.context);
  EXPECT_EQ(app.ui.RunModal(screen), DialogResult::kOk);
  EXPECT_EQ(screen.ResultPin(), kNewPin);
  EXPECT_EQ(ReadStoreFile(app, kAuthFileName), authBefore);
  EXPECT_TRUE(app.ui.Messages().empty());
}

TEST(ModPinTest, UnreadableAuthenticationFileEndsTheProgramWithAFailure) {
  TestApp app;
  app.RegisteredStore(kPin);
  // Truncated to 100 bytes, too short to hold even the count at bytes 68 to 71.
  std::filesystem::resize_file(app.StorePath(kAuthFileName), 100);
  app.ui.Type("CModPinDlg", kCurrent, kPin)
      .Type("CModPinDlg", kNew, kNewPin)
      .Ok("CModPinDlg")
      .Answer(MsgResult::kOk, kDamaged);
  CModPinDlg screen(app.context);
  EXPECT_EQ(app.ui.RunToEnd(screen), kExitFailure);
  // The key file stays even though the program ends with a failure.
  EXPECT_TRUE(std::filesystem::exists(app.StorePath(kKeyFileName)));
}

TEST(ModPinTest, CancelClosesAtOnceWithoutAPrompt) {
  // The soft-key command and the cancel key must each close at once with kCancel and no prompt.
  for (const bool softKey : {true, false}) {
    SCOPED_TRACE(softKey ? "soft key" : "cancel key");
    TestApp app;
    app.RegisteredStore(kPin);
    app.ui.Type("CModPinDlg", kCurrent, kPin);
    if (softKey)
      app.ui.Command("CModPinDlg", kCmdModPinCancel);
    else
      app.ui.Cancel("CModPinDlg");
    CModPinDlg screen(app.context);
    EXPECT_EQ(app.ui.RunModal(screen), DialogResult::kCancel);
    EXPECT_TRUE(app.ui.Messages().empty());
  }
}

// The list's change step over the main store, loaded as after a start, holding one service.
class PinChangeStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // store_ keeps the loaded store, so ChangePinStep works on it as it would after a start.
    store_ = app_.RegisteredStore(kPin);
    const PinKey key{std::u16string_view(kPin)};
    // All seed bytes are 0x5A, so the first byte can be checked after re-keying.
    const Bytes seed(kOtpSeedSize, 0x5A);
    ASSERT_EQ(store_->AddKey(key, MakeKeyRecord("svc01", seed, "SN-0001", "20301231")), 0);
    ASSERT_EQ(store_->AddService(key, MakeServiceRecord("svc01", "Bank", "help")), 0);
    // Wrong entries from earlier starts; a change starts the count afresh.
    Bytes auth = *ReadStoreFile(app_, kAuthFileName);
    // A count of 4 from earlier starts, which a successful change must reset to 0.
    PutCountInAuthBytes(auth, 4);
    std::ofstream(app_.StorePath(kAuthFileName), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(auth.data()),
               static_cast<std::streamsize>(auth.size()));
  }

  TestApp app_;
  std::unique_ptr<TokenStore> store_;
};

TEST_F(PinChangeStepTest, AfterAChangeOnlyTheNewPinOpensTheStoreAndTheCountIsZero) {
  std::u16string current = kPin;
  app_.ui.Type("CModPinDlg", kCurrent, kPin)
      .Type("CModPinDlg", kNew, kNewPin)
      .Ok("CModPinDlg")
      .Answer(MsgResult::kOk, kChanged);
  // ChangePinStep takes the current PIN by reference and replaces it only when the change is
  // adopted.
  ChangePinStep(app_.context, *store_, current);
  EXPECT_EQ(current, kNewPin);
  EXPECT_EQ(app_.ui.Messages().at(0).icon, MsgIcon::kNone);
  EXPECT_EQ(CountInAuthBytes(*ReadStoreFile(app_, kAuthFileName)), 0);

  auto fresh = app_.MakeStore();
  // After re-keying, -1 from LoadKeys with the old PIN and 0 with the new one. The key record
  // keeps its serial and seed.
  EXPECT_EQ(fresh->LoadKeys(PinKey(std::u16string_view(kPin))), -1);
  ASSERT_EQ(fresh->LoadKeys(PinKey(std::u16string_view(kNewPin))), 0);
  ASSERT_EQ(fresh->LoadServices(PinKey(std::u16string_view(kNewPin))), 0);
  KeyRecord key{};
  ASSERT_EQ(fresh->FindKey("svc01", key), 0);
  EXPECT_EQ(KeyOtpSN(key), "SN-0001");
  EXPECT_EQ(KeySeed(key)[0], 0x5A);

  // The next start: the old PIN is a wrong entry, the new one opens.
  app_.ui.Type("CChkPinDlg", kChkPinField, kPin)
      .Ok("CChkPinDlg")
      .Answer(MsgResult::kOk, u"비밀번호가 올바르지 않습니다. 오류횟수(1)")
      .Type("CChkPinDlg", kChkPinField, kNewPin)
      .Ok("CChkPinDlg");
  // The count was reset to 0, so the old PIN at the next start is reported as wrong entry 1, and
  // then the new PIN opens.
  CChkPinDlg check(app_.context);
  EXPECT_EQ(app_.ui.RunModal(check), DialogResult::kOk);
  EXPECT_EQ(check.ResultPin(), kNewPin);
}

TEST_F(PinChangeStepTest, CancelledScreenChangesAndSaysNothing) {
  std::u16string current = kPin;
  const auto authBefore = ReadStoreFile(app_, kAuthFileName);
  app_.ui.Cancel("CModPinDlg");
  // A cancelled change screen leaves the PIN, the messages and the authentication file untouched.
  ChangePinStep(app_.context, *store_, current);
  EXPECT_EQ(current, kPin);
  EXPECT_TRUE(app_.ui.Messages().empty());
  EXPECT_EQ(ReadStoreFile(app_, kAuthFileName), authBefore);
}

TEST(PinChangeStepFaultTest, FailedReKeyingSaysSoAndKeepsTheOldPin) {
  FakeDiskApp app;
  auto store = app.RegisteredStore(kPin);
  // The change screen's own check reads only; the re-keying's first new file cannot be made.
  app.files.FailNth(FakeFileSystem::Op::kCreate, 1, true);
  std::u16string current = kPin;
  app.ui.Type("CModPinDlg", kCurrent, kPin)
      .Type("CModPinDlg", kNew, kNewPin)
      .Ok("CModPinDlg")
      .Answer(MsgResult::kOk, kChangeFailed);
  ChangePinStep(app.context, *store, current);
  EXPECT_EQ(current, kPin);
  app.files.ClearFaults();
  auto fresh = app.MakeStore();
  // The old PIN still verifies (0) and the new one is refused (-2).
  EXPECT_EQ(fresh->VerifyPin(PinKey(std::u16string_view(kPin))), 0);
  EXPECT_EQ(fresh->VerifyPin(PinKey(std::u16string_view(kNewPin))), -2);
}

TEST(PinChangeStepFaultTest, DecidedChangeWhoseFilesWaitStillAdoptsTheNewPin) {
  FakeDiskApp app;
  auto store = app.RegisteredStore(kPin);
  // Every staged file and the marker are written; only the renames into place fail.
  app.files.FailNth(FakeFileSystem::Op::kRename, 1, true);
  std::u16string current = kPin;
  app.ui.Type("CModPinDlg", kCurrent, kPin)
      .Type("CModPinDlg", kNew, kNewPin)
      .Ok("CModPinDlg")
      .Answer(MsgResult::kOk, kChanged);
  ChangePinStep(app.context, *store, current);
  // The change counts as decided, so the new PIN is adopted and "changed" is reported.
  EXPECT_EQ(current, kNewPin) << "only the new PIN opens the store from now on";
  app.files.ClearFaults();
  auto fresh = app.MakeStore();
  // Once the faults are lifted, a new store verifies the new PIN and refuses the old one.
  EXPECT_EQ(fresh->VerifyPin(PinKey(std::u16string_view(kNewPin))), 0);
  EXPECT_EQ(fresh->VerifyPin(PinKey(std::u16string_view(kPin))), -2);
}

}  // namespace
}  // namespace ravo::testing
