// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "ScriptedUi.h"
#include "app/Capture.h"
#include "app/IntroDlg.h"
#include "app/MainView.h"
#include "app/Resources.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

// Opens nothing: each screen returns at once with no PIN or a cancelled list, so a view can be
// built and painted without a start-up flow behind it.
class NoViews : public FlowViews {
 public:
  void ShowIntro() override {}
  std::optional<std::u16string> ShowPinCheck() override { return std::nullopt; }
  std::optional<std::u16string> ShowPinRegistration() override { return std::nullopt; }
  DialogResult ShowOtpList(std::u16string&, TokenStore&) override { return DialogResult::kCancel; }
};

// Members are built in declaration order, so the file system, adapters and clock exist before the
// store that takes them by reference, and the store and views exist before the view; reordering
// these fields would pass references to objects not yet built.
struct ViewFixture {
  explicit ViewFixture(Size screen) : ui(screen) {}
  testing::ScriptedUi ui;
  std::unique_ptr<FileSystem> files = MakeLinuxFileSystem();
  FakeNetAdapters adapters;
  FixedClock clock;
  TokenStore store{*files, adapters, clock, "/nonexistent/res", "/nonexistent/ico"};
  NoViews views;
  CRAVOView view{ui, views, store};
};

// Three paints make three copies to the target, while the cache shows a single buffer created and
// the title loaded, so later paints reuse both instead of making them again.
TEST(BufferedPaint, RepeatedPaintsReuseTheBufferAndTheTitle) {
  ViewFixture f({240, 320});
  CapturePaintTarget target({240, 294});
  for (int i = 0; i < 3; ++i)
    f.view.OnPaint(target);
  EXPECT_EQ(target.Copies(), 3);
  EXPECT_EQ(f.view.Cache().buffersCreated, 1);
  EXPECT_TRUE(f.view.Cache().titleLoaded);
}

// Each row gives the drawn box and the bitmap's own size: at 480x800 the 240x25 strip is stretched
// into a 480x50 box, twice its size each way, while the two smaller screens draw a strip as wide
// as the screen at its own size.
TEST(MainView, DrawsOnlyItsTitleStripStretchedIntoTheProfilesBox) {
  const struct {
    Size screen;
    DrawnBitmap expected;
  } cases[] = {
      {{240, 320}, {0, 0, 240, 25, 240, 25}},
      {{320, 240}, {0, 0, 320, 25, 320, 25}},
      {{480, 800}, {0, 0, 480, 50, 240, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen.width);
    ViewFixture f(c.screen);
    CapturePaintTarget target(c.screen);
    f.view.OnPaint(target);
    // Exactly one bitmap and no text: anything else the view drew would fail here.
    ASSERT_EQ(target.Bitmaps().size(), 1u);
    const DrawnBitmap& b = target.Bitmaps()[0];
    EXPECT_EQ(std::tie(b.x, b.y, b.width, b.height, b.bitmapWidth, b.bitmapHeight),
              std::tie(c.expected.x, c.expected.y, c.expected.width, c.expected.height,
                       c.expected.bitmapWidth, c.expected.bitmapHeight));
    EXPECT_TRUE(target.Texts().empty());
  }
}

// Answering No leaves the program running after one question message; answering Yes must end it,
// which the scripted UI reports by throwing ProgramEnded with status 0 rather than by returning.
TEST(MainView, MinimisingAsksToQuitAndNoKeepsRunning) {
  ViewFixture f({240, 320});
  f.ui.Answer(MsgResult::kNo, u"RAVO를 종료하시겠습니까?");
  f.view.OnMinimized();
  EXPECT_EQ(f.ui.Messages().size(), 1u);
  EXPECT_EQ(f.ui.Messages()[0].icon, MsgIcon::kQuestion);

  f.ui.Answer(MsgResult::kYes, u"RAVO를 종료하시겠습니까?");
  try {
    f.view.OnMinimized();
    FAIL() << "Yes must end the program";
  } catch (const testing::ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
}

// Keeps the ids it is asked for and returns the answer given at construction, so both a working
// and a failing command bar can be tried.
class Host : public FrameHost {
 public:
  explicit Host(bool ok) : ok_(ok) {}
  bool CreateCommandBar(int barId, int menuId) override {
    bar = barId;
    menu = menuId;
    return ok_;
  }
  int bar = 0, menu = 0;

 private:
  bool ok_;
};

TEST(MainFrame, CreatesItsCommandBarOrFailsTheStart) {
  CMainFrame frame;
  Host good(true);
  // OnCreate gives 0 when the command bar is made and -1 when it is not; the ids it passes are
  // checked as exact values.
  EXPECT_EQ(frame.OnCreate(good), 0);
  EXPECT_EQ(good.bar, 59392);
  EXPECT_EQ(good.menu, 128);
  Host bad(false);
  EXPECT_EQ(frame.OnCreate(bad), -1);
}

// The two-line text must reach the target as one string with its newline kept, the box unchanged
// and the bold weight recorded as 700.
TEST(DrawTextBox, PassesTheTextWholeWithItsFormat) {
  CapturePaintTarget target({240, 294});
  PaintCache cache;
  BufferedPaint(target, cache, [](Surface& s) {
    DrawTextBox(s, 12, kBlack, kFontWeightBold, Rect{20, 85, 220, 109}, kTextTopLeft,
                u"첫 줄\n둘째 줄");
  });
  ASSERT_EQ(target.Texts().size(), 1u);
  EXPECT_EQ(target.Texts()[0].text, u"첫 줄\n둘째 줄");
  EXPECT_EQ(target.Texts()[0].box, (Rect{20, 85, 220, 109}));
  EXPECT_EQ(target.Texts()[0].weight, 700);
}

// A 0 among popup commands stands for a separator; each of the four pairs gives a menu id with the
// commands of its left and right entries, and an unknown id gives null.
TEST(Resources, MenusCarryTheirCommandsAndSeparators) {
  const MenuResource* list = FindMenu(kMenuOtpList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->left.command, 32832);
  ASSERT_TRUE(list->right.has_value());
  std::vector<int> commands;
  for (const MenuEntry& m : list->right->popup)
    commands.push_back(m.command);
  EXPECT_EQ(commands, (std::vector<int>{32828, 0, 32829, 32830, 0, 32831}));

  const MenuResource* view = FindMenu(kMenuOtpView);
  ASSERT_NE(view, nullptr);
  commands.clear();
  for (const MenuEntry& m : view->right->popup)
    commands.push_back(m.command);
  EXPECT_EQ(commands, (std::vector<int>{32818, 32815, 32814, 32813, 0, 32812}));

  const struct {
    int menu, left, right;
  } pairs[] = {{163, 32793, 32794}, {165, 32795, 32796}, {166, 32799, 32800}, {176, 32801, 32802}};
  for (const auto& p : pairs) {
    const MenuResource* m = FindMenu(p.menu);
    ASSERT_NE(m, nullptr) << p.menu;
    EXPECT_EQ(m->left.command, p.left);
    EXPECT_EQ(m->right->command, p.right);
  }
  EXPECT_EQ(FindMenu(999), nullptr);
}

// The about text's first two lines are compared exactly and its newlines counted: two newlines
// mean three lines, while the help text has one newline and so two lines.
TEST(Resources, StringTextsHoldTheirFixedLines) {
  EXPECT_EQ(KoreanTexts().Get(TextId::kStringSocketFailed),
            u"Windows 소켓을 초기화하지 못했습니다.");
  const std::u16string_view about = KoreanTexts().Get(TextId::kStringAbout);
  EXPECT_EQ(about.substr(0, about.find(u'\n', about.find(u'\n') + 1)),
            u"일회용 암호 생성기\nRAVO v1.0.0");
  EXPECT_EQ(std::count(about.begin(), about.end(), u'\n'), 2);
  const std::u16string_view help = KoreanTexts().Get(TextId::kStringHelp);
  EXPECT_EQ(std::count(help.begin(), help.end(), u'\n'), 1);
}

}  // namespace
}  // namespace ravo
