// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestApp.h"
#include "app/Capture.h"
#include "app/Profile.h"
#include "pin/ChkPinDlg.h"
#include "pin/ModPinDlg.h"
#include "pin/RegPinDlg.h"

namespace ravo::testing {
namespace {

// One expected text and the box it must be drawn in.
struct Placed {
  std::u16string text;
  Rect box;
};

// How one screen should look at one screen size: the title strip, the texts and the fields.
struct LookCase {
  const char* what;
  Size screen;
  std::function<std::unique_ptr<Screen>(AppContext&)> make;
  int fontHeight;
  DrawnBitmap title;  // x, y, width, height, then the strip's own size
  std::vector<Placed> texts;
  // Each edit field's id paired with its expected box.
  std::vector<std::pair<int, Rect>> fields;
};

TEST(PinScreenLookTest, TitleTextsAndFieldsSitInTheirProfilesBoxes) {
  // Factories, so each case builds its screen on its own TestApp of the right size.
  auto check = [](AppContext& c) { return std::make_unique<CChkPinDlg>(c); };
  auto reg = [](AppContext& c) { return std::make_unique<CRegPinDlg>(c); };
  auto mod = [](AppContext& c) { return std::make_unique<CModPinDlg>(c); };
  const std::u16string warning = u"비밀번호 10회 오류시 발급 된\nRAVO 키가 자동 삭제됩니다.";
  const std::u16string hint = u"* 6~16자리 숫자로 구성하십시오.";
  const LookCase cases[] = {
      {"check, 320x240",
       {320, 240},
       check,
       13,
       {0, 0, 320, 25, 320, 25},
       {{u"RAVO 비밀번호를 입력하세요.", {65, 35, 300, 48}},
        {warning, {65, 60, 300, 86}},
        {u"비밀번호", {65, 95, 300, 108}}},
       {{1012, {65, 115, 260, 139}}}},
      {"check, 240x320",
       {240, 320},
       check,
       12,
       {0, 0, 240, 25, 240, 25},
       {{u"RAVO 비밀번호를 입력하세요.", {20, 60, 220, 72}},
        {warning, {20, 85, 220, 109}},
        {u"비밀번호", {20, 125, 220, 137}}},
       {{1012, {20, 145, 220, 161}}}},
      {"check, 480x800",
       {480, 800},
       check,
       23,
       {0, 0, 480, 50, 240, 25},
       {{u"RAVO 비밀번호를 입력하세요.", {70, 120, 480, 143}},
        {warning, {70, 160, 480, 206}},
        {u"비밀번호", {70, 230, 480, 253}}},
       {{1012, {70, 260, 410, 293}}}},
      {"registration, 240x400",
       {240, 400},
       reg,
       12,
       {0, 0, 240, 25, 240, 25},
       {{u"RAVO 신규 비밀번호를 등록하세요.", {13, 60, 227, 72}},
        {u"신규 비밀번호", {20, 85, 225, 97}},
        {u"비밀번호 확인", {20, 130, 225, 142}},
        {hint, {15, 175, 225, 187}}},
       {{1003, {20, 105, 225, 121}}, {1004, {20, 150, 225, 166}}}},
      {"registration, 640x480",
       {640, 480},
       reg,
       23,
       {0, 0, 480, 50, 240, 25},
       {{u"RAVO 신규 비밀번호를 등록하세요.", {50, 120, 800, 143}},
        {u"신규 비밀번호", {60, 160, 800, 183}},
        {u"비밀번호 확인", {60, 230, 800, 253}},
        {hint, {50, 310, 800, 333}}},
       {{1003, {60, 190, 410, 223}}, {1004, {60, 260, 410, 293}}}},
      {"change, 320x320",
       {320, 320},
       mod,
       13,
       {0, 0, 320, 25, 320, 25},
       {{u"변경하실 비밀번호를 입력하세요.", {55, 35, 290, 48}},
        {u"기존 비밀번호", {55, 60, 285, 73}},
        {u"변경 비밀번호", {55, 105, 285, 118}},
        {hint, {50, 150, 290, 163}}},
       {{1000, {55, 76, 265, 100}}, {1001, {55, 121, 265, 145}}}},
      {"change, 640x480 keeps the small boxes",
       {640, 480},
       mod,
       13,
       {0, 0, 480, 50, 240, 25},
       {{u"변경하실 비밀번호를 입력하세요.", {45, 35, 290, 48}},
        {u"기존 비밀번호", {55, 60, 285, 73}},
        {u"변경 비밀번호", {55, 105, 285, 118}},
        {hint, {50, 150, 290, 163}}},
       {{1000, {55, 76, 265, 100}}, {1001, {55, 121, 265, 145}}}},
      {"change, 480x800",
       {480, 800},
       mod,
       23,
       {0, 0, 480, 50, 240, 25},
       {{u"변경하실 비밀번호를 입력하세요.", {50, 120, 800, 143}},
        {u"기존 비밀번호", {60, 160, 800, 183}},
        {u"변경 비밀번호", {60, 230, 800, 253}},
        {hint, {50, 310, 800, 333}}},
       {{1000, {60, 190, 410, 223}}, {1001, {60, 260, 410, 293}}}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The TestApp gets the case's screen size, which the screens lay themselves out by.
    TestApp app(c.screen);
    auto screen = c.make(app.context);
    // Runs inside the open dialog, so the edit fields exist and OnPaint draws the live screen.
    app.ui.Do(screen->ClassName(), [&](Screen& s, ScriptedWindow& w) {
      for (const auto& [id, box] : c.fields) {
        SCOPED_TRACE(id);
        ASSERT_EQ(w.Edits().count(id), 1u);
        EXPECT_EQ(w.Edits().at(id).control.box, box);
      }
      // No edit fields beyond the listed ones may exist.
      EXPECT_EQ(w.Edits().size(), c.fields.size());

      // The paint target is the full width and the screen height less the soft-key bar, the area
      // the screen paints into.
      CapturePaintTarget target(Size{c.screen.width, c.screen.height - SoftKeyBarHeight(c.screen)});
      s.OnPaint(target);
      // Exactly one bitmap is drawn: the title strip. Its drawn size can differ from its own size,
      // as in the 480x800 case, where a 240x25 strip fills 480x50.
      ASSERT_EQ(target.Bitmaps().size(), 1u);
      const DrawnBitmap& b = target.Bitmaps()[0];
      EXPECT_EQ((std::vector<int>{b.x, b.y, b.width, b.height, b.bitmapWidth, b.bitmapHeight}),
                (std::vector<int>{c.title.x, c.title.y, c.title.width, c.title.height,
                                  c.title.bitmapWidth, c.title.bitmapHeight}));
      // Texts are compared by index, so they must be drawn in the listed order.
      ASSERT_EQ(target.Texts().size(), c.texts.size());
      for (std::size_t i = 0; i < c.texts.size(); ++i) {
        const DrawnText& t = target.Texts()[i];
        SCOPED_TRACE(Narrow(c.texts[i].text));
        EXPECT_EQ(t.text, c.texts[i].text);
        EXPECT_EQ(t.box, c.texts[i].box);
        EXPECT_EQ(t.fontHeight, c.fontHeight);
        // Every text is drawn with weight 700, format 0 and black.
        EXPECT_EQ(t.weight, 700);
        EXPECT_EQ(t.format, 0u);
        EXPECT_EQ(t.color, (Color{0, 0, 0}));
      }
      w.EndDialog(DialogResult::kCancel);
    });
    app.ui.RunModal(*screen);
  }
}

TEST(PinScreenLookTest, RepeatedPaintsReuseTheBufferAndTheTitleStrip) {
  TestApp app(Size{240, 320});
  CRegPinDlg screen(app.context);
  app.ui.Do("CRegPinDlg", [](Screen& s, ScriptedWindow& w) {
    // Three paints must give three copies to the target but only one bitmap draw, so the title
    // strip is drawn only on the first paint.
    CapturePaintTarget target(Size{240, 294});
    s.OnPaint(target);
    s.OnPaint(target);
    s.OnPaint(target);
    EXPECT_EQ(target.Copies(), 3);
    EXPECT_EQ(target.Bitmaps().size(), 1u);
    w.EndDialog(DialogResult::kCancel);
  });
  app.ui.RunModal(screen);
}

}  // namespace
}  // namespace ravo::testing
