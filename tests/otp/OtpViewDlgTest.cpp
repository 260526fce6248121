// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Korean.h"
#include "ScreenFixtures.h"
#include "TestApp.h"
#include "device/HwInfo.h"
#include "otp/OtpEngine.h"
#include "otp/OtpViewDlg.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

using testing::HandsetMillis;
using testing::ScriptedWindow;
using testing::TestApp;
using testing::TokenSpec;

// PIN the fixture's store is registered under; every token added here is written with the key
// derived from it.
constexpr char16_t kPin[] = u"135790";
// Service code of the one token the fixture adds, given to the screen in wide form, while the
// store is searched with the narrow "1001".
constexpr char16_t kCode[] = u"1001";
// Window class name that scripted steps are matched against, so each Do, Timer, Command or Ok step
// is delivered to this screen.
constexpr char kView[] = "COtpViewDlg";

class OtpViewTest : public ::testing::Test {
 protected:
  // The store comes registered under kPin, the token gets seed byte 5, which Expected mirrors with
  // SeedOf(5), and the clock starts at 10:20:00, second 0, so a screen opened without resetting it
  // has 60 seconds to go.
  OtpViewTest() : store_(app_.RegisteredStore(kPin)) {
    const TokenSpec token{"1001",     Cp949FromWide(u"라보은행"),           "123456789012",
                          "20111231", Cp949FromWide(u"고객센터 1588-0001"), 5};
    EXPECT_TRUE(testing::AddToken(*store_, PinKey(kPin), token));
    SetHandset(10, 20, 0);
  }

  // The day is fixed and only the time of day varies, so the hour, minute and second are all that
  // move the date line and the countdown.
  void SetHandset(int hour, int minute, int second) {
    app_.clock.SetUnixMillis(HandsetMillis(2024, 5, 6, hour, minute, second));
  }

  // The password the verifying side computes for this minute and counter.
  std::u16string Expected(std::int32_t counter) {
    // Zero-filled buffer one byte longer than kHwInfoSize; HwInfo returning 0 is taken as success.
    std::uint8_t hw[kHwInfoSize + 1] = {};
    // This reads the network adapters again, so any count of adapter calls must be taken before
    // Expected runs.
    EXPECT_EQ(HwInfo(*app_.files, app_.adapters, app_.clock, store_->Directory(), hw), 0);
    // The time is formatted from the fake clock at the moment of the call, so Expected matches the
    // screen only while the clock is in the minute the screen generated in.
    return WideFromCp949(
        ComputeOtp(testing::SeedOf(5), FormatOtpTimeOf(HandsetTime(app_.clock)), counter, hw));
  }

  // Reads service 1001 from the in-memory store_, which holds generation state the screen set even
  // when that state never reached the file.
  ServiceRecord StoredService() {
    ServiceRecord record{};
    EXPECT_EQ(store_->FindService("1001", record), 0);
    return record;
  }

  // Runs the screen through the script already given and returns how it ended.
  DialogResult Run(COtpViewDlg& view) { return app_.ui.RunModal(view); }

  // Texts come back in drawing order: date line, password, countdown, expiry line, which is how
  // the tests below index them.
  std::vector<DrawnText> Paint(COtpViewDlg& view) { return app_.ui.Paint(view); }

  TestApp app_;
  std::unique_ptr<TokenStore> store_;
};

// Before second 30 a password lasts to the end of its minute (60 - s); from second 30 on it runs
// through the next minute too (120 - s). So second 29 gives 31, and second 30 gives 90.
TEST_F(OtpViewTest, CountdownStartsFromTheSecondThePasswordWasMade) {
  struct Case {
    int second;
    int remaining;
    std::u16string text;
  };
  const Case cases[] = {{0, 60, u"01분 00초"},
                        {29, 31, u"00분 31초"},
                        {30, 90, u"01분 30초"},
                        {59, 61, u"01분 01초"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    // second % 7 puts the four cases in minutes 20, 21, 22 and 23, so no two openings share a
    // minute.
    SetHandset(10, 20 + c.second % 7, c.second);
    COtpViewDlg view(app_.context, *store_, kCode);
    app_.ui
        .Do(kView,
            [&](Screen&, ScriptedWindow& w) {
              EXPECT_EQ(view.RemainingSeconds(), c.remaining);
              EXPECT_EQ(view.CountdownText(), c.text);
              // The tick timer runs with period kOtpTimerMillis from the moment the screen opens.
              EXPECT_EQ(w.TimerPeriod(kOtpTimer), kOtpTimerMillis);
              EXPECT_EQ(w.MenuId(), 189);
            })
        .Ok(kView);
    EXPECT_EQ(Run(view), DialogResult::kOk);
  }
}

// At second 44 the countdown is 120 - 44 = 76. Ticks do not move the clock, so each tick subtracts
// one: 75 after the first, and 1 after 74 more.
TEST_F(OtpViewTest, EachTickCountsDownAndTheEndMakesTheNextPassword) {
  SetHandset(10, 20, 44);  // 76 seconds to go
  COtpViewDlg view(app_.context, *store_, kCode);
  std::u16string first;
  app_.ui.Do(kView, [&](Screen&, ScriptedWindow&) { first = view.OtpText(); })
      .Timer(kView, kOtpTimer)
      .Do(kView, [&](Screen&, ScriptedWindow& w) {
        EXPECT_EQ(view.CountdownText(), u"01분 15초");
        EXPECT_EQ(view.OtpText(), first);
        EXPECT_TRUE(w.TimerRunning(kOtpTimer));
        // The countdown is the one ticking text, so the terminal need not reprint every second.
        const std::vector<DrawnText> texts = Paint(view);
        // Index 2 is the countdown, the only ticking text; the password at index 1 is static.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[2].text, u"01분 15초");
        EXPECT_EQ(texts[2].role, TextRole::kTicking);
        EXPECT_EQ(texts[1].role, TextRole::kStatic);
      });
  // 74 further ticks take 75 down to 1, the last second before the countdown ends.
  for (int i = 0; i < 74; ++i)
    app_.ui.Timer(kView, kOtpTimer);
  app_.ui
      .Do(kView,
          [&](Screen&, ScriptedWindow&) {
            EXPECT_EQ(view.CountdownText(), u"00분 01초");
            // The timer ran its course with the clock: the next minute has begun.
            app_.clock.Advance(76'000);
          })
      .Timer(kView, kOtpTimer)
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            // The last tick ends the countdown while the clock reads 10:20:44 + 76 s = 10:22:00, a
            // new minute, so the counter restarts at 0 and the countdown is 60 - 0 = 60.
            EXPECT_EQ(view.OtpText(), Expected(0));
            EXPECT_NE(view.OtpText(), first);
            EXPECT_EQ(view.RemainingSeconds(), 60);
            EXPECT_TRUE(w.TimerRunning(kOtpTimer));
          })
      .Ok(kView);
  EXPECT_EQ(Run(view), DialogResult::kOk);
}

// Two confirmed regenerations in one minute give counters 0, 1 and 2, yet the adapters are read
// only once for all three passwords.
TEST_F(OtpViewTest, TheHardwareValueIsTakenOnceForTheWholeScreen) {
  const int before = app_.adapters.Calls();
  COtpViewDlg view(app_.context, *store_, kCode);
  std::vector<std::u16string> shown;
  const auto keep = [&](Screen&, ScriptedWindow&) { shown.push_back(view.OtpText()); };
  app_.ui.Do(kView, keep)
      .Command(kView, kCmdRegenerate)
      .Answer(MsgResult::kYes)
      .Do(kView, keep)
      .Command(kView, kCmdRegenerate)
      .Answer(MsgResult::kYes)
      .Do(kView, keep)
      .Ok(kView);
  EXPECT_EQ(Run(view), DialogResult::kOk);
  // This is checked before the loop below, because each Expected call reads the adapters itself.
  EXPECT_EQ(app_.adapters.Calls(), before + 1);
  // Every refresh still hashes this machine's value.
  ASSERT_EQ(shown.size(), 3u);
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(shown[i], Expected(static_cast<std::int32_t>(i))) << i;
}

// Both openings fall in 10:20, so the second opening continues the counter at 1 in the in-memory
// record; each password is 8 characters.
TEST_F(OtpViewTest, TwoOpeningsInOneMinuteShowDifferentPasswordsKeptInMemoryOnly) {
  std::vector<std::u16string> shown;
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    COtpViewDlg view(app_.context, *store_, kCode);
    app_.ui.Ok(kView);
    EXPECT_EQ(Run(view), DialogResult::kOk);
    EXPECT_EQ(view.OtpText(), Expected(opening));
    // The generation counter and the last OTP time live in the in-memory service record.
    EXPECT_EQ(GenerationCounterOf(StoredService()), opening);
    EXPECT_EQ(LastOtpTimeOf(StoredService()), FormatOtpTimeOf(HandsetTime(app_.clock)));
    shown.push_back(view.OtpText());
  }
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_EQ(shown[0].size(), 8u);

  // The service file still holds the state of its last write.
  auto reloaded = app_.MakeStore();
  // A fresh store must load keys and services with the same PIN key before FindService can see the
  // record.
  ASSERT_EQ(reloaded->LoadKeys(PinKey(kPin)), 0);
  ASSERT_EQ(reloaded->LoadServices(PinKey(kPin)), 0);
  ServiceRecord onDisk{};
  ASSERT_EQ(reloaded->FindService("1001", onDisk), 0);
  // Neither the last time nor the counter reached the file: it still reads empty and 0.
  EXPECT_EQ(LastOtpTimeOf(onDisk), "");
  EXPECT_EQ(GenerationCounterOf(onDisk), 0);
}

// Two ticks leave 48. Declining keeps the password, the 48 and the timer period. Accepting makes
// counter 1 and reads the countdown from the unchanged clock again: 60 - 10 = 50.
TEST_F(OtpViewTest, RegenerationAsksFirstAndDecliningKeepsPasswordAndCountdown) {
  SetHandset(10, 20, 10);  // 50 seconds to go
  COtpViewDlg view(app_.context, *store_, kCode);
  std::u16string first;
  app_.ui.Do(kView, [&](Screen&, ScriptedWindow&) { first = view.OtpText(); })
      .Timer(kView, kOtpTimer)
      .Timer(kView, kOtpTimer)
      .Command(kView, kCmdRegenerate)
      .Answer(MsgResult::kNo, Korean(TextId::kRegeneratePrompt))
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(view.OtpText(), first);
            EXPECT_EQ(view.RemainingSeconds(), 48);
            EXPECT_EQ(w.TimerPeriod(kOtpTimer), kOtpTimerMillis);
          })
      .Command(kView, kCmdRegenerate)
      .Answer(MsgResult::kYes, Korean(TextId::kRegeneratePrompt))
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(view.OtpText(), Expected(1));
            EXPECT_EQ(view.RemainingSeconds(), 50);
            EXPECT_TRUE(w.TimerRunning(kOtpTimer));
          })
      .Ok(kView);
  EXPECT_EQ(Run(view), DialogResult::kOk);
  // The first question shown is recorded with a question icon and Yes/No buttons.
  EXPECT_EQ(app_.ui.Messages()[0].icon, MsgIcon::kQuestion);
  EXPECT_EQ(app_.ui.Messages()[0].buttons, MsgButtons::kYesNo);
}

// After one tick the clock moves a second, to 10:20:11. Declining deletion works like a
// regeneration: counter 1 and a countdown read from the clock, 60 - 11 = 49. Confirming closes the
// screen with kCancel.
TEST_F(OtpViewTest, DecliningDeletionMakesANewPasswordAndConfirmingEndsWithCancel) {
  SetHandset(10, 20, 10);
  COtpViewDlg view(app_.context, *store_, kCode);
  std::u16string first;
  app_.ui.Do(kView, [&](Screen&, ScriptedWindow&) { first = view.OtpText(); })
      .Timer(kView, kOtpTimer)
      .Do(kView, [&](Screen&, ScriptedWindow&) { app_.clock.Advance(1000); })
      .Command(kView, kCmdDeleteOtp)
      .Answer(MsgResult::kNo, Korean(TextId::kDeletePrompt))
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(view.OtpText(), Expected(1));
            EXPECT_NE(view.OtpText(), first);
            EXPECT_EQ(view.RemainingSeconds(), 49);  // from the clock again, second 11
            EXPECT_TRUE(w.TimerRunning(kOtpTimer));
          })
      .Command(kView, kCmdDeleteOtp)
      .Answer(MsgResult::kYes, Korean(TextId::kDeletePrompt));
  EXPECT_EQ(Run(view), DialogResult::kCancel);
  // The screen itself deletes nothing.
  EXPECT_EQ(store_->HasKey("1001"), 1);
}

// Escape, the OK key and the back-to-list command each close with kOk and raise no question.
TEST_F(OtpViewTest, BackKeysAndTheMenuGoBackWithoutDeleting) {
  using Step = std::function<void(testing::ScriptedUi&)>;
  const std::pair<const char*, Step> ways[] = {
      {"escape", [](testing::ScriptedUi& ui) { ui.Cancel(kView); }},
      {"OK key", [](testing::ScriptedUi& ui) { ui.Ok(kView); }},
      {"메인 화면으로", [](testing::ScriptedUi& ui) { ui.Command(kView, kCmdBackToList); }},
  };
  for (const auto& [name, step] : ways) {
    SCOPED_TRACE(name);
    COtpViewDlg view(app_.context, *store_, kCode);
    step(app_.ui);
    EXPECT_EQ(Run(view), DialogResult::kOk);
  }
  EXPECT_TRUE(app_.ui.Messages().empty());
}

// While the serial screen is open, the view's timer is stopped. Coming back regenerates (counter
// 1), and so does closing the help desk message (counter 2); each restarts the timer.
TEST_F(OtpViewTest, SerialAndHelpDeskPauseTheCountdownAndComeBackWithANewPassword) {
  COtpViewDlg view(app_.context, *store_, kCode);
  // Captured in the first step so the serial screen's step can check the view's timer while the
  // view is not the window being scripted.
  ScriptedWindow* viewWindow = nullptr;
  app_.ui.Do(kView, [&](Screen&, ScriptedWindow& w) { viewWindow = &w; })
      .Command(kView, kCmdShowSerial)
      .Do("COtpSerialDlg",
          [&](Screen& serial, ScriptedWindow&) {
            const std::vector<DrawnText> texts = app_.ui.Paint(serial);
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].text, u"라보은행\n일련번호");
            // The twelve-digit serial is shown in groups of four joined by hyphens.
            EXPECT_EQ(texts[1].text, u"1234-5678-9012");
            // No tick while the serial screen is up.
            EXPECT_FALSE(viewWindow->TimerRunning(kOtpTimer));
          })
      .Ok("COtpSerialDlg")
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(view.OtpText(), Expected(1));
            EXPECT_TRUE(w.TimerRunning(kOtpTimer));
          })
      .Command(kView, kCmdHelpDesk)
      .Answer(MsgResult::kOk, u"고객센터 1588-0001")
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(view.OtpText(), Expected(2));
            EXPECT_TRUE(w.TimerRunning(kOtpTimer));
          })
      .Ok(kView);
  EXPECT_EQ(Run(view), DialogResult::kOk);
  ASSERT_EQ(app_.ui.Messages().size(), 1u);
  // The help desk text is a plain OK message with no icon.
  EXPECT_EQ(app_.ui.Messages()[0].icon, MsgIcon::kNone);
  EXPECT_EQ(app_.ui.Messages()[0].buttons, MsgButtons::kOk);
}

// running starts true so the test fails unless the hook fires. The hook reads the topmost window's
// timer while the question is on screen.
TEST_F(OtpViewTest, CommandsThatOpenSomethingStopTheTimerMeanwhile) {
  COtpViewDlg view(app_.context, *store_, kCode);
  bool running = true;
  app_.ui.SetMessageHook(
      [&](const testing::ShownMessage&) { running = app_.ui.Top()->TimerRunning(kOtpTimer); });
  app_.ui.Command(kView, kCmdRegenerate).Answer(MsgResult::kNo).Ok(kView);
  EXPECT_EQ(Run(view), DialogResult::kOk);
  EXPECT_FALSE(running);
}

// Hours are shown in 24-hour form as read, with AM before 12 and PM from 12 on: 00:30 AM, 11:59
// AM, 12:59 PM, 23:10 PM.
TEST_F(OtpViewTest, DateLineMarksMorningAmAndAfternoonPmWithTheHourAsRead) {
  struct Case {
    int hour, minute;
    std::u16string line;
  };
  const Case cases[] = {{0, 30, u"05월 06일 00:30 AM"},
                        {11, 59, u"05월 06일 11:59 AM"},
                        {12, 59, u"05월 06일 12:59 PM"},
                        {23, 10, u"05월 06일 23:10 PM"}};
  COtpViewDlg view(app_.context, *store_, kCode);
  // The screen is run and closed once. Paint afterwards still draws the date line from the clock,
  // which each case resets.
  app_.ui.Ok(kView);
  Run(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.line));
    SetHandset(c.hour, c.minute, 5);
    const std::vector<DrawnText> texts = Paint(view);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, c.line);
  }
}

// The expiry string is cut to eight characters and split into a four-digit year, two-digit month
// and two-digit day. A part past the end of the string stays blank, so "201112" gives year 2011,
// month 12 and no day.
TEST_F(OtpViewTest, ExpiryLineTakesTheFirstEightCharactersAndLeavesMissingPartsEmpty) {
  struct Case {
    const char* expireDate;
    std::u16string line;
  };
  const Case cases[] = {{"20111231", u"유효기간 : 2011년 12월 31일"},
                        {"2011123199", u"유효기간 : 2011년 12월 31일"},
                        {"201112", u"유효기간 : 2011년 12월 일"},
                        {"20", u"유효기간 : 20년 월 일"},
                        {"", u"유효기간 : 년 월 일"}};
  const PinKey pin(kPin);
  // Each case gets its own code, E20, E21 and so on, and a seed byte one higher (21, 22, ...),
  // because the code is built before ++seed runs.
  std::uint8_t seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expireDate);
    std::string code = "E";  // appended: GCC 12 at -O3 sees a false overlap in "E" + string
    code += std::to_string(seed);
    ASSERT_TRUE(testing::AddToken(*store_, pin, {code, "x", "1", c.expireDate, "", ++seed}));
    COtpViewDlg view(app_.context, *store_, WideFromCp949(code));
    app_.ui.Ok(kView);
    Run(view);
    const std::vector<DrawnText> texts = Paint(view);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[3].text, c.line);
  }
}

// Each slot's box and font height come from the layout profile. Every line is bold and centred,
// and only the password at index 1 is red.
TEST_F(OtpViewTest, PaintsTheFourLinesIntoTheProfileSlots) {
  COtpViewDlg view(app_.context, *store_, kCode);
  app_.ui.Ok(kView);
  Run(view);
  const std::vector<DrawnText> texts = Paint(view);
  ASSERT_EQ(texts.size(), 4u);
  const Rect boxes[] = {
      {0, 65, 240, 82}, {0, 115, 240, 152}, {0, 160, 240, 180}, {0, 210, 240, 224}};
  const int fonts[] = {17, 37, 20, 14};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i].box, boxes[i]);
    EXPECT_EQ(texts[i].fontHeight, fonts[i]);
    EXPECT_EQ(texts[i].weight, kFontWeightBold);
    EXPECT_EQ(texts[i].format, kTextCenter);
    EXPECT_EQ(texts[i].color, i == 1 ? kOtpRed : kBlack);
  }
  EXPECT_EQ(texts[1].text, view.OtpText());
}

// In English the same four lines in English words and the same password; the questions too.
TEST_F(OtpViewTest, InEnglishTheLinesAndQuestionsAreEnglish) {
  app_.ui.SetTexts(EnglishTexts());
  SetHandset(13, 5, 15);  // 45 seconds to go
  COtpViewDlg view(app_.context, *store_, kCode);
  // Declining leaves the counter at 0, so the painted password is Expected(0).
  app_.ui.Command(kView, kCmdRegenerate).Answer(MsgResult::kNo, u"Make a new OTP now?").Ok(kView);
  Run(view);
  const std::vector<DrawnText> texts = Paint(view);
  ASSERT_EQ(texts.size(), 4u);
  // English puts month/day first and keeps the hour as read, with PM from 12 on.
  EXPECT_EQ(texts[0].text, u"05/06 13:05 PM");
  EXPECT_EQ(texts[1].text, Expected(0));
  EXPECT_EQ(texts[2].text, u"00 min 45 s");
  EXPECT_EQ(texts[3].text, u"Valid until 2011-12-31");
}

// An unknown code leaves the password empty and never starts the timer. Only the date line is
// painted, and service 1001 gets no last OTP time.
TEST_F(OtpViewTest, AServiceNotInTheStoreShowsNoPassword) {
  COtpViewDlg view(app_.context, *store_, u"9999");
  app_.ui
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_TRUE(view.OtpText().empty());
            EXPECT_FALSE(w.TimerRunning(kOtpTimer));
          })
      .Ok(kView);
  EXPECT_EQ(Run(view), DialogResult::kOk);
  EXPECT_EQ(Paint(view).size(), 1u);  // the date line only
  EXPECT_EQ(LastOtpTimeOf(StoredService()), "");
}

// Row 1 holds the same boxes and font heights that PaintsTheFourLinesIntoTheProfileSlots sees the
// fixture's screen paint with.
TEST(OtpViewLayoutTest, ProfileRowsHoldThePortraitSlotsAndTheLowerSlotsOfTheTallScreen) {
  const OtpViewLayout& p1 = kOtpViewLayouts[1];
  EXPECT_EQ(p1.bitmapId, 183);
  EXPECT_EQ(p1.title, (Rect{0, 0, 240, 25}));
  EXPECT_EQ(p1.slots[0].fontHeight, 17);
  EXPECT_EQ(p1.slots[1].box, (Rect{0, 115, 240, 152}));
  EXPECT_EQ(p1.slots[3].box, (Rect{0, 210, 240, 224}));
  EXPECT_EQ(kOtpViewLayouts[2].slots[1].box.top, 145);
  EXPECT_EQ(kOtpViewLayouts[0].bitmapId, 186);
  EXPECT_EQ(kOtpViewLayouts[5].title, (Rect{0, 0, 480, 50}));
}

// Minutes are seconds / 60 and seconds the remainder, each padded to two digits: 75 gives 01 and
// 15, and 9 gives 00 and 09.
TEST(OtpViewTextTest, CountdownFormatsMinutesAndSecondsWithTwoDigitsEach) {
  EXPECT_EQ(FormatCountdown(KoreanTexts(), 75), u"01분 15초");
  EXPECT_EQ(FormatCountdown(KoreanTexts(), 90), u"01분 30초");
  EXPECT_EQ(FormatCountdown(KoreanTexts(), 9), u"00분 09초");
  EXPECT_EQ(FormatCountdown(EnglishTexts(), 75), u"01 min 15 s");
}

// The first copy puts the shown password on the clipboard with a 30000 ms clear-after. Once the
// clipboard is unavailable, the second copy only shows a message and adds no entry; the password
// stays at counter 0.
TEST_F(OtpViewTest, CopyPutsTheShownPasswordOnTheClipboardForThirtySecondsOrSaysItCannot) {
  COtpViewDlg view(app_.context, *store_, kCode);
  app_.ui.Command(kView, kCmdCopyOtp)
      .Do(kView,
          [&](Screen&, ScriptedWindow& w) {
            ASSERT_EQ(app_.ui.Clipboard().size(), 1u);
            EXPECT_EQ(app_.ui.Clipboard()[0].text, view.OtpText());
            EXPECT_EQ(app_.ui.Clipboard()[0].text, Expected(0));
            EXPECT_EQ(app_.ui.Clipboard()[0].clearAfterMillis, 30000);
            // Copying is no new generation: the countdown goes on.
            EXPECT_TRUE(w.TimerRunning(kOtpTimer));
            // From here the clipboard refuses, so the next copy command must end in the
            // unavailable message.
            app_.ui.SetClipboardAvailable(false);
          })
      .Command(kView, kCmdCopyOtp)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgCopyUnavailable))
      .Command(kView, kCmdBackToList);
  EXPECT_EQ(Run(view), DialogResult::kOk);
  EXPECT_EQ(app_.ui.Clipboard().size(), 1u);
  EXPECT_EQ(view.OtpText(), Expected(0));
}

}  // namespace
}  // namespace ravo
