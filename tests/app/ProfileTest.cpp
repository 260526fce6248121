// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "ScriptedUi.h"
#include "app/IntroDlg.h"
#include "app/MainView.h"
#include "app/Profile.h"

namespace ravo {
namespace {

// Only exact sizes match, and width and height are not interchangeable: 320x240 is profile 0 but
// 240x320 is 1, and sizes without a profile, 0x0 included, give -1.
TEST(ScreenProfile, ComparesWidthFirstThenHeight) {
  const struct {
    Size screen;
    int profile;
  } cases[] = {
      {{320, 240}, 0},  {{240, 320}, 1},  {{240, 400}, 2},   {{320, 320}, 3},
      {{640, 480}, 4},  {{480, 800}, 5},  {{800, 600}, 6},   {{480, 640}, -1},
      {{240, 240}, -1}, {{320, 400}, -1}, {{1024, 768}, -1}, {{0, 0}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetScreenProfile(c.screen), c.profile) << c.screen.width << "x" << c.screen.height;
  }
}

// Profile 6 (800x600) borrows row 4, and a size with no profile takes the nearest row, so 250x330
// lands on row 1 and 330x250 on row 0; each of profiles 0 to 5 at its own size keeps its own row.
TEST(ScreenProfile, ScreensWithoutATableRowTakeTheNearestOne) {
  EXPECT_EQ(LayoutRow(6, {800, 600}), 4);
  EXPECT_EQ(LayoutRow(-1, {250, 330}), 1);
  EXPECT_EQ(LayoutRow(-1, {330, 250}), 0);
  EXPECT_EQ(LayoutRow(-1, {480, 854}), 5);
  for (int p = 0; p < 6; ++p)
    EXPECT_EQ(LayoutRow(p, ProfileSize(p)), p);
}

// Rows 4 and 5 use the same bitmap as the portrait rows but a 480x50 strip, so the title is drawn
// at twice its size.
TEST(MainViewLayout, TitleStripPerProfile) {
  const struct {
    int profile;
    int bitmap;
    Rect title;
  } cases[] = {
      {0, 186, {0, 0, 320, 25}}, {1, 183, {0, 0, 240, 25}}, {2, 183, {0, 0, 240, 25}},
      {3, 186, {0, 0, 320, 25}}, {4, 183, {0, 0, 480, 50}}, {5, 183, {0, 0, 480, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    const RavoViewLayout& l = kRavoViewLayouts[static_cast<std::size_t>(c.profile)];
    EXPECT_EQ(l.bitmapId, c.bitmap);
    EXPECT_EQ(l.title, c.title);
  }
}

// Halves round toward zero: a 320x214 screen with a 240x240 picture gives x 40 and y (214-240)/2 =
// -13, and 241x295 still gives 0 and 27 because 1/2 and 55/2 both truncate.
TEST(Intro, PictureIsCentredWithHalvesRoundedTowardZero) {
  EXPECT_EQ(CentredBox({240, 294}, {240, 240}), (Rect{0, 27, 240, 240}));
  EXPECT_EQ(CentredBox({320, 214}, {240, 240}), (Rect{40, -13, 240, 240}));
  EXPECT_EQ(CentredBox({241, 295}, {240, 240}), (Rect{0, 27, 240, 240}));
  EXPECT_EQ(CentredBox({480, 748}, {280, 280}), (Rect{100, 234, 280, 280}));
}

// Profiles 0 to 3 show picture 191 and larger ones 195; the timer is queued before each run so the
// modal dialog closes by itself.
TEST(Intro, SmallProfilesShowTheSmallPictureLargeOnesTheLarge) {
  for (int p = 0; p <= 6; ++p) {
    testing::ScriptedUi ui(ProfileSize(p));
    CIntroDlg intro(ui);
    ui.Timer("CIntroDlg", kIntroTimer);
    ui.RunModal(intro);
    EXPECT_EQ(intro.PictureId(), p <= 3 ? 191 : 195) << "profile " << p;
  }
}

// Three separate runs: the timer must be set to kIntroMillis and its firing closes with Ok, a tap
// also closes with Ok, and the back key closes with Cancel.
TEST(Intro, ClosesWithOkOnItsTimerOrATapAndWithCancelOnTheBackKey) {
  {
    testing::ScriptedUi ui;
    CIntroDlg intro(ui);
    ui.Do("CIntroDlg", [](Screen&, testing::ScriptedWindow& w) {
      EXPECT_EQ(w.TimerPeriod(kIntroTimer), kIntroMillis);
    });
    ui.Timer("CIntroDlg", kIntroTimer);
    EXPECT_EQ(ui.RunModal(intro), DialogResult::kOk);
  }
  {
    testing::ScriptedUi ui;
    CIntroDlg intro(ui);
    ui.Tap("CIntroDlg");
    EXPECT_EQ(ui.RunModal(intro), DialogResult::kOk);
  }
  {
    testing::ScriptedUi ui;
    CIntroDlg intro(ui);
    ui.Cancel("CIntroDlg");
    EXPECT_EQ(ui.RunModal(intro), DialogResult::kCancel);
  }
}

}  // namespace
}  // namespace ravo
