// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Korean.h"
#include "TestApp.h"
#include "app/Profile.h"
#include "app/Texts.h"
#include "issue/InputCode.h"
#include "issue/RegCpList.h"
#include "issue/RegOtpDlg.h"
#include "issue/RegSvcDlg.h"
#include "store/Records.h"

namespace ravo {
namespace {

using testing::ProgramEnded;
using testing::ScriptedWindow;
using testing::TestApp;

// The PIN that opens the registered store; issuance tests pass the same one.
constexpr char16_t kPin[] = u"135790";

class RegistrationScreenTest : public ::testing::Test {
 protected:
  // store_ can be built from app_ here because app_ is declared first and is therefore already
  // constructed.
  RegistrationScreenTest() : store_(app_.RegisteredStore(kPin)) {}

  // Stores both a key record and a service record under the code, so the screens treat it as
  // already registered. A failed ASSERT here returns only from this helper, but the test is still
  // marked failed.
  void AddRegistered(const std::string& code) {
    const PinKey pin(kPin);
    ASSERT_EQ(store_->AddKey(pin, MakeKeyRecord(code, Bytes(64, 7), "1", "20301231")), 0);
    ASSERT_EQ(store_->AddService(pin, MakeServiceRecord(code, "x", "")), 0);
  }

  // Queues one complete HTTP/1.0 response for the scripted sockets to serve.
  void ServerReplies(const std::string& body) {
    app_.sockets.AddReply("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
  }

  // Returns the visible texts of a list. A missing list fails the expectation and gives an empty
  // vector.
  std::vector<std::u16string> Items(ScriptedWindow& w, int listId) {
    std::vector<std::u16string> texts;
    const ScriptedWindow::List* list = w.FindList(listId);
    EXPECT_NE(list, nullptr);
    if (list != nullptr) {
      for (const ListItem& item : list->items)
        texts.push_back(item.text);
    }
    return texts;
  }

  TestApp app_;
  std::unique_ptr<TokenStore> store_;
};

// --- the choice

TEST_F(RegistrationScreenTest, ChoiceButtonsPickTheListOrTheCode) {
  struct Case {
    int button;
    int choice;
  };
  // Each button closes the dialog with kOk and records its choice; cancelling gives kCancel with
  // kChoiceNone.
  for (const Case c :
       {Case{kButtonServiceList, kChoiceList}, Case{kButtonServiceCode, kChoiceCode}}) {
    SCOPED_TRACE(c.button);
    // A new dialog for each case, so no choice carries over from the previous one.
    CRegSvcDlg choice(app_.context);
    app_.ui
        .Do("CRegSvcDlg",
            [](Screen& s, ScriptedWindow& w) {
              EXPECT_FALSE(s.SelfDrawn());
              EXPECT_EQ(s.Caption(), u"서비스 등록");
              ASSERT_EQ(w.Buttons().size(), 2u);
              EXPECT_EQ(w.Buttons()[0].label, u"서비스 목록 선택");
              EXPECT_EQ(w.Buttons()[1].label, u"서비스 코드 입력");
            })
        .Command("CRegSvcDlg", c.button);
    // RunModal plays the steps queued on app_.ui against the dialog.
    EXPECT_EQ(app_.ui.RunModal(choice), DialogResult::kOk);
    EXPECT_EQ(choice.Choice(), c.choice);
  }
  CRegSvcDlg none(app_.context);
  app_.ui.Cancel("CRegSvcDlg");
  EXPECT_EQ(app_.ui.RunModal(none), DialogResult::kCancel);
  EXPECT_EQ(none.Choice(), kChoiceNone);
}

// --- the code entry

TEST_F(RegistrationScreenTest, CodeFieldTakesFourDigitsOnly) {
  CInputCode input(app_.context, *store_);
  // Letters are dropped as they are typed. "1a2b3" then "456" leaves "1234", because the field
  // keeps at most four digits.
  app_.ui.Type("CInputCode", kEditServiceCode, u"1a2b3")
      .Type("CInputCode", kEditServiceCode, u"456")
      .Do("CInputCode",
          [](Screen& s, ScriptedWindow& w) {
            EXPECT_EQ(w.EditText(kEditServiceCode), u"1234");
            EXPECT_TRUE(w.Edits().at(kEditServiceCode).control.centred);
            EXPECT_FALSE(w.Edits().at(kEditServiceCode).control.masked);
            EXPECT_EQ(s.Caption(), u"코드 입력");
            EXPECT_FALSE(s.SelfDrawn());
          })
      .Command("CInputCode", kButtonRegisterCode);
  EXPECT_EQ(app_.ui.RunModal(input), DialogResult::kOk);
  EXPECT_EQ(input.Code(), u"1234");
}

// An empty field and an already registered code each show a message and keep the dialog open. A
// new, unregistered code is then accepted through the OK key.
TEST_F(RegistrationScreenTest, CodeEntryRefusesNothingTypedAndAnAlreadyRegisteredCode) {
  AddRegistered("1001");
  CInputCode input(app_.context, *store_);
  app_.ui.Command("CInputCode", kButtonRegisterCode)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgEnterCode))
      .Type("CInputCode", kEditServiceCode, u"1001")
      .Command("CInputCode", kButtonRegisterCode)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgAlreadyRegistered))
      .Do("CInputCode",
          [](Screen&, ScriptedWindow& w) { w.SetEditText(kEditServiceCode, u"1002"); })
      .Ok("CInputCode");
  EXPECT_EQ(app_.ui.RunModal(input), DialogResult::kOk);
  EXPECT_EQ(input.Code(), u"1002");
  // Every refusal on this screen is a plain message with an OK button and no icon.
  for (const testing::ShownMessage& m : app_.ui.Messages()) {
    EXPECT_EQ(m.icon, MsgIcon::kNone);
    EXPECT_EQ(m.buttons, MsgButtons::kOk);
  }
}

// --- the service list, on scripted replies

TEST_F(RegistrationScreenTest, ListShowsNumberedNamesAndANamelessEntryAsItsNumberAlone) {
  // Entries are read in number order until the first missing ID, so Service4 is never reached.
  // Service2 has no name, so it shows as its number alone. The escaped name is expected to appear
  // as the Korean text below.
  ServerReplies(
      "StatusCode=0&Service1.ID=1001&Service1.Name=%B6%F3%BA%B8%C0%BA%C7%E0"
      "&Service2.ID=1002&Service4.ID=1004&Service4.Name=x");
  CRegCpList list(app_.context, *store_);
  app_.ui
      .Do("CRegCpList",
          [&](Screen& s, ScriptedWindow& w) {
            EXPECT_EQ(Items(w, kListServices),
                      (std::vector<std::u16string>{u"1. 라보은행", u"2. "}));
            const ScriptedWindow::List* l = w.FindList(kListServices);
            EXPECT_EQ(l->control.mode, ListMode::kRows);
            EXPECT_EQ(l->control.columnHeading, u"CP명");
            EXPECT_EQ(l->control.columnWidth, 200);
            EXPECT_EQ(w.MenuId(), 176);
            EXPECT_EQ(s.Caption(), u"CP LIST");
          })
      .Command("CRegCpList", kCmdCancelList);
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kCancel);
  // Cancelling leaves no chosen service.
  EXPECT_TRUE(list.ChosenId().empty());
}

// Without Service1 the list stays empty. Registering then asks for a selection, and the OK key on
// the empty list ends with kCancel.
TEST_F(RegistrationScreenTest, AListWithoutItsFirstEntryIsEmptyAndTheScreenStays) {
  ServerReplies("StatusCode=0&Service2.ID=1002&Service2.Name=b");
  CRegCpList list(app_.context, *store_);
  app_.ui
      .Do("CRegCpList",
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_FALSE(w.Ended());
            EXPECT_TRUE(Items(w, kListServices).empty());
          })
      .Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgSelectService))
      .Ok("CRegCpList");
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kCancel);
}

// Clicking row -1 clears the earlier selection, so the second register asks for a selection again.
// "No" on the confirmation keeps the screen open; "Yes" ends it with the highlighted row's ID.
TEST_F(RegistrationScreenTest, RegisteringNeedsASelectionAndAConfirmation) {
  ServerReplies("StatusCode=0&Service1.ID=1001&Service1.Name=A&Service2.ID=2002&Service2.Name=B");
  CRegCpList list(app_.context, *store_);
  app_.ui.Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgSelectService))
      .ListClick("CRegCpList", kListServices, 1)
      .ListClick("CRegCpList", kListServices, -1)
      .Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgSelectService))
      .ListClick("CRegCpList", kListServices, 1)
      .Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kNo, u"[B]을(를) 등록 하시겠습니까?")
      .Do("CRegCpList", [](Screen&, ScriptedWindow& w) { EXPECT_FALSE(w.Ended()); })
      .Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kYes, u"[B]을(를) 등록 하시겠습니까?");
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kOk);
  EXPECT_EQ(list.ChosenId(), u"2002");
  // In order: two selection prompts, then the two confirmations, and only the confirmations ask a
  // question with Yes and No.
  const auto& m = app_.ui.Messages();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].icon, MsgIcon::kNone);
  EXPECT_EQ(m[2].icon, MsgIcon::kQuestion);
  EXPECT_EQ(m[2].buttons, MsgButtons::kYesNo);
}

// The keyboard highlight is set twice and the second one, row 1, is what gets registered.
TEST_F(RegistrationScreenTest, TheOkKeyRegistersTheHighlightedServiceAsTheSoftKeyDoes) {
  ServerReplies("StatusCode=0&Service1.ID=1001&Service1.Name=A&Service2.ID=2002&Service2.Name=B");
  CRegCpList list(app_.context, *store_);
  // Without a highlight the OK key says why nothing happens; the keyboard's highlight (the last
  // one) is the choice, confirmed like "등록".
  app_.ui.Ok("CRegCpList")
      .Answer(MsgResult::kOk, Korean(TextId::kMsgSelectService))
      .ListSelect("CRegCpList", kListServices, 0)
      .ListSelect("CRegCpList", kListServices, 1)
      .Ok("CRegCpList")
      .Answer(MsgResult::kNo, u"[B]을(를) 등록 하시겠습니까?")
      .Do("CRegCpList", [](Screen&, ScriptedWindow& w) { EXPECT_FALSE(w.Ended()); })
      .Ok("CRegCpList")
      .Answer(MsgResult::kYes, u"[B]을(를) 등록 하시겠습니까?");
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kOk);
  EXPECT_EQ(list.ChosenId(), u"2002");
  // The fetch was announced while it ran, before anything else was said.
  const std::vector<std::string> events = app_.ui.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "busy: 서비스 목록을 가져오는 중입니다...");
  EXPECT_EQ(events[1], "end busy");
}

// With no services at all, the OK key closes the list as a cancel.
TEST_F(RegistrationScreenTest, TheOkKeyLeavesAnEmptyList) {
  ServerReplies("StatusCode=0");
  CRegCpList list(app_.context, *store_);
  app_.ui.Ok("CRegCpList");
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kCancel);
  EXPECT_TRUE(list.ChosenId().empty());
}

// Each ID breaks the service-code rule: a path, 11 letters, an escape, and non-ASCII bytes. Each
// is refused with kMsgBadServiceCode on the list itself.
TEST_F(RegistrationScreenTest, AServiceIdThatIsNoPlainCodeIsRefusedBeforeAnythingIsSent) {
  const char* ids[] = {"../x", "ABCDEFGHIJK", "10%2001", "%C7%D1"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    ServerReplies(std::string("StatusCode=0&Service1.ID=") + id + "&Service1.Name=A");
    // The + 1 counts the list fetch. Any connection after that would mean the bad ID was sent.
    const std::size_t connects = app_.sockets.connects.size() + 1;
    CRegCpList list(app_.context, *store_);
    app_.ui.ListClick("CRegCpList", kListServices, 0)
        .Command("CRegCpList", kCmdRegisterChosen)
        .Answer(MsgResult::kOk, Korean(TextId::kMsgBadServiceCode))
        .Command("CRegCpList", kCmdCancelList);
    EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kCancel);
    EXPECT_TRUE(list.ChosenId().empty());
    EXPECT_EQ(app_.sockets.connects.size(), connects);
  }
}

TEST_F(RegistrationScreenTest, AnAlreadyRegisteredServiceIsRefusedOnTheList) {
  AddRegistered("2002");
  ServerReplies("StatusCode=0&Service1.ID=1001&Service1.Name=A&Service2.ID=2002&Service2.Name=B");
  CRegCpList list(app_.context, *store_);
  app_.ui.ListClick("CRegCpList", kListServices, 1)
      .Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgAlreadyRegistered))
      .Command("CRegCpList", kCmdCancelList);
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kCancel);
}

// A failed fetch shows its messages, the last with a stop icon, and the list ends as cancelled. A
// refused connection first shows the socket error and then the generic message; a reply with an
// error status shows the server's own text.
TEST_F(RegistrationScreenTest, AFailedFetchIsShownOnceAndClosesTheList) {
  struct Case {
    const char* name;
    std::optional<std::string> body;  // nothing: the connection is refused
    std::vector<std::u16string> messages;
  };
  const Case cases[] = {
      {"refused", std::nullopt, {u"Connect Failed(111)", Korean(TextId::kMsgListE10)}},
      {"no status", "Service1.ID=1001", {Korean(TextId::kMsgListE23)}},
      {"server text", "StatusCode=3&ErrorMessage=%C1%A1%B0%CB", {u"점검"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body)
      ServerReplies(*c.body);
    else
      app_.sockets.AddRefused(111);
    // Messages build up across cases, so each case counts only the ones shown after this point.
    const std::size_t before = app_.ui.Messages().size();
    CRegCpList list(app_.context, *store_);
    for (std::size_t i = 0; i < c.messages.size(); ++i)
      app_.ui.Answer(MsgResult::kOk, c.messages[i]);
    EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kCancel);
    ASSERT_EQ(app_.ui.Messages().size(), before + c.messages.size());
    EXPECT_EQ(app_.ui.Messages().back().icon, MsgIcon::kStop);
  }
}

// --- the issuance screen, before and after the exchange

TEST_F(RegistrationScreenTest, IssuanceWaitsOneSecondWithTheBarAtZero) {
  // Before its start timer fires the screen takes no input, shows the bar at 0, and paints two
  // texts: the bold heading and the starting percent text in the percent box.
  CRegOtpDlg issuance(app_.context, *store_, kPin, u"1001");
  app_.ui
      .Do("CRegOtpDlg",
          [&](Screen& s, ScriptedWindow& w) {
            EXPECT_FALSE(s.TakesInput());
            EXPECT_EQ(w.TimerPeriod(kIssueStartTimer), kIssueStartMillis);
            EXPECT_EQ(w.Progress(kProgressIssuance), 0);
            const std::vector<DrawnText> texts = app_.ui.Paint(s);
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].text, Korean(TextId::kIssuingText));
            EXPECT_EQ(texts[0].weight, kFontWeightBold);
            EXPECT_EQ(texts[1].text, u"초기화 중...");
            EXPECT_EQ(texts[1].box, issuance.Layout().percent);
          })
      .Ok("CRegOtpDlg")
      .Answer(MsgResult::kNo, Korean(TextId::kQuitNevaPrompt))
      .Cancel("CRegOtpDlg")
      .Answer(MsgResult::kNo, Korean(TextId::kQuitPrompt))
      .Cancel("CRegOtpDlg")
      .Answer(MsgResult::kYes, Korean(TextId::kQuitPrompt));
  DialogResult result{};
  EXPECT_EQ(app_.ui.RunToEnd(issuance, &result), kExitOk);
  EXPECT_TRUE(app_.sockets.connects.empty());
}

// After MarkFinished, cancel only shows a notice and the OK key closes the screen with kOk.
TEST_F(RegistrationScreenTest, OnceFinishedCancelOnlyTellsAndOkCloses) {
  CRegOtpDlg issuance(app_.context, *store_, kPin, u"1001");
  app_.ui.Do("CRegOtpDlg", [&](Screen&, ScriptedWindow&) { issuance.MarkFinished(); })
      .Cancel("CRegOtpDlg")
      .Answer(MsgResult::kOk, Korean(TextId::kStillIssuingText))
      .Ok("CRegOtpDlg");
  EXPECT_EQ(app_.ui.RunModal(issuance), DialogResult::kOk);
  EXPECT_EQ(app_.ui.Messages()[0].icon, MsgIcon::kNone);
}

// The timer starts the exchange, the connection is refused, and after the two messages the program
// ends as a failure with no key stored.
TEST_F(RegistrationScreenTest, AFailedIssuanceEndsTheProgramAsAFailure) {
  app_.sockets.AddRefused(111);
  CRegOtpDlg issuance(app_.context, *store_, kPin, u"1001");
  app_.ui.Timer("CRegOtpDlg", kIssueStartTimer)
      .Answer(MsgResult::kOk, u"Connect Failed(111)")
      .Answer(MsgResult::kOk, Korean(TextId::kMsgIssueE10));
  DialogResult result{};
  EXPECT_EQ(app_.ui.RunToEnd(issuance, &result), kExitFailure);
  EXPECT_EQ(store_->KeyCount(), 0);
  EXPECT_EQ(app_.ui.Messages().back().icon, MsgIcon::kStop);
}

// The idle lock closing the failure's message does not turn the failure into a fresh start.
TEST_F(RegistrationScreenTest, AnIdleLockOverTheFailureMessageStillEndsAsAFailure) {
  app_.sockets.AddRefused(111);
  CRegOtpDlg issuance(app_.context, *store_, kPin, u"1001");
  // The hook throws when the failure message appears, standing in for the idle lock closing it.
  app_.ui.SetMessageHook([](const testing::ShownMessage& shown) {
    if (shown.text == Korean(TextId::kMsgIssueE10))
      throw ScreensLocked{};
  });
  app_.ui.Timer("CRegOtpDlg", kIssueStartTimer).Answer(MsgResult::kOk, u"Connect Failed(111)");
  EXPECT_EQ(app_.ui.RunToEnd(issuance), kExitFailure);
  EXPECT_EQ(store_->KeyCount(), 0);
}

// Position 0 gives the language's starting text; any other position gives the number followed by
// "% ...".
TEST(PercentTextTest, InitialisingThenThePositionWithAPercentSign) {
  EXPECT_EQ(PercentText(KoreanTexts(), 0), u"초기화 중...");
  EXPECT_EQ(PercentText(KoreanTexts(), 20), u"20% ...");
  EXPECT_EQ(PercentText(KoreanTexts(), 100), u"100% ...");
  EXPECT_EQ(PercentText(EnglishTexts(), 0), u"Starting...");
  EXPECT_EQ(PercentText(EnglishTexts(), 40), u"40% ...");
}

// --- geometry

TEST(RegistrationLayoutTest, EveryBoxFitsItsProfilesClientArea) {
  // The client area leaves out the soft-key bar. Every box must be non-empty and lie inside that
  // area, starting below its screen's caption or title.
  for (int profile = 0; profile < kLayoutProfiles; ++profile) {
    SCOPED_TRACE(profile);
    const Size screen = ProfileSize(profile);
    const Rect client{0, 0, screen.width, screen.height - SoftKeyBarHeight(screen)};
    const auto fits = [&](const Rect& r, int top) {
      EXPECT_GE(r.left, client.left);
      EXPECT_GE(r.top, top);
      EXPECT_LE(r.right, client.right);
      EXPECT_LE(r.bottom, client.bottom);
      EXPECT_GT(r.Width(), 0);
      EXPECT_GT(r.Height(), 0);
    };
    const auto p = static_cast<std::size_t>(profile);
    // Template dialogs draw their caption in the top 26 pixels.
    fits(kRegSvcLayouts[p].listButton, 30);
    fits(kRegSvcLayouts[p].codeButton, 30);
    fits(kInputCodeLayouts[p].edit, 30);
    fits(kInputCodeLayouts[p].button, 30);
    const RegCpListLayout& list = kRegCpListLayouts[p];
    // Only the list's first box is checked, starting below the list title.
    fits(list.boxes[0], list.title.bottom);
    const RegOtpLayout& issue = kRegOtpLayouts[p];
    for (const Rect& r : {issue.message, issue.percent, issue.bar})
      fits(r, issue.title.bottom);
  }
}

// The first profile's issuance layout must match these fixed values exactly.
TEST(RegistrationLayoutTest, IssuanceRowOfTheLandscapeScreenIsTheHandsetOne) {
  const RegOtpLayout& p0 = kRegOtpLayouts[0];
  EXPECT_EQ(p0.fontHeight, 13);
  EXPECT_EQ(p0.bitmapId, 186);
  EXPECT_EQ(p0.title, (Rect{0, 0, 320, 25}));
  EXPECT_EQ(p0.message, (Rect{55, 35, 290, 61}));
  EXPECT_EQ(p0.percent, (Rect{55, 70, 290, 83}));
  EXPECT_EQ(p0.bar, (Rect{55, 86, 265, 116}));
}

}  // namespace
}  // namespace ravo
