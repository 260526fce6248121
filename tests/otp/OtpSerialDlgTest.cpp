// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScreenFixtures.h"
#include "TestApp.h"
#include "app/Capture.h"
#include "otp/OtpSerialDlg.h"

namespace ravo {
namespace {

using testing::TestApp;

// The serial's first twelve characters are split into groups of four. Both dashes are kept even
// when a group is short or empty, so "12345" becomes "1234-5-" and characters past the twelfth are
// dropped.
TEST(GroupSerialTest, ShowsThreeGroupsOfFourWithTheDashesAlwaysThere) {
  struct Case {
    std::u16string serial;
    std::u16string shown;
  };
  const Case cases[] = {{u"123456789012", u"1234-5678-9012"},
                        {u"ABCDEFGH", u"ABCD-EFGH-"},
                        {u"12345", u"1234-5-"},
                        {u"", u"--"},
                        {u"12345678901234", u"1234-5678-9012"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.serial));
    EXPECT_EQ(GroupSerial(c.serial), c.shown);
  }
}

class OtpSerialTest : public ::testing::Test {
 protected:
  // A store registered with a PIN is needed for the logo files the tests write.
  OtpSerialTest() : store_(app_.RegisteredStore(u"135790")) {}

  // One paint of the screen as a 240 x 320 handset shows it.
  CapturePaintTarget Paint(COtpSerialDlg& screen) {
    // Each call paints into a fresh capture, so the counts from one paint never carry into the
    // next.
    CapturePaintTarget target(Size{240, 294});
    screen.OnPaint(target);
    return target;
  }

  TestApp app_;
  std::unique_ptr<TokenStore> store_;
};

// The boxes and font heights asserted here are the ones in layout row 1, checked at the end of
// this file.
TEST_F(OtpSerialTest, DrawsNameBlockAndRedSerialIntoTheProfileBoxes) {
  COtpSerialDlg screen(app_.context, u"123456789012", u"1001", u"라보은행");
  screen.OnInit();
  const CapturePaintTarget painted = Paint(screen);
  ASSERT_EQ(painted.Texts().size(), 2u);
  const DrawnText& name = painted.Texts()[0];
  EXPECT_EQ(name.text, u"라보은행\n일련번호");
  EXPECT_EQ(name.box, (Rect{110, 90, 240, 153}));
  EXPECT_EQ(name.fontHeight, 20);
  EXPECT_EQ(name.format, kTextTopLeft);
  EXPECT_EQ(name.color, kBlack);
  EXPECT_EQ(name.weight, kFontWeightBold);
  const DrawnText& serial = painted.Texts()[1];
  EXPECT_EQ(serial.text, u"1234-5678-9012");
  EXPECT_EQ(serial.box, (Rect{0, 170, 240, 195}));
  EXPECT_EQ(serial.fontHeight, 25);
  EXPECT_EQ(serial.format, kTextCenter);
  EXPECT_EQ(serial.color, kOtpRed);
}

TEST_F(OtpSerialTest, AnEmptyNameStillLabelsTheSerial) {
  COtpSerialDlg screen(app_.context, u"ABCDEFGH", u"1001", u"");
  screen.OnInit();
  const CapturePaintTarget painted = Paint(screen);
  ASSERT_EQ(painted.Texts().size(), 2u);
  // An empty name still leaves the newline, so the label stays on its own line.
  EXPECT_EQ(painted.Texts()[0].text, u"\n일련번호");
  EXPECT_EQ(painted.Texts()[1].text, u"ABCD-EFGH-");
}

TEST_F(OtpSerialTest, LogoIsDrawnAtItsPlaceAndAMissingOneIsLookedForAgain) {
  COtpSerialDlg screen(app_.context, u"123456789012", u"1001", u"라보은행");
  screen.OnInit();
  // The title strip only: there is no logo yet.
  ASSERT_EQ(Paint(screen).Bitmaps().size(), 1u);

  // The logo is written after OnInit. It only appears because the screen looks for it again on
  // each paint.
  testing::WriteSolidLogo(*store_, "1001", 0x1F4E9C);
  const CapturePaintTarget painted = Paint(screen);
  ASSERT_EQ(painted.Bitmaps().size(), 2u);
  const DrawnBitmap& logo = painted.Bitmaps()[1];
  EXPECT_EQ((Rect{logo.x, logo.y, logo.width, logo.height}), (Rect{39, 80, 60, 60}));
  // The 45 x 45 logo is drawn into the layout's 60 x 60 logo box at (39, 80).
  EXPECT_EQ(logo.bitmapWidth, 45);
  EXPECT_EQ(logo.bitmapHeight, 45);
}

TEST_F(OtpSerialTest, ACodeThatCouldLeaveTheIconFolderReadsNothing) {
  // A logo beside the icon folder that a crafted code would reach.
  store_->WriteLogo("x.bmp", EncodeBmp24(Bitmap(45, 45, 0xFF0000)));
  COtpSerialDlg screen(app_.context, u"1", u"../ico/x", u"");
  screen.OnInit();
  // Only the title strip is drawn, so nothing was read through that code.
  EXPECT_EQ(Paint(screen).Bitmaps().size(), 1u);
}

TEST(OtpSerialLayoutTest, PortraitRowIsTheHandsetOne) {
  const OtpSerialLayout& p1 = kOtpSerialLayouts[1];
  EXPECT_EQ(p1.bitmapId, 183);
  EXPECT_EQ(p1.title, (Rect{0, 0, 240, 25}));
  EXPECT_EQ(p1.logo, (Rect{39, 80, 60, 60}));
  EXPECT_EQ(p1.name.fontHeight, 20);
  EXPECT_EQ(p1.name.box, (Rect{110, 90, 240, 153}));
  EXPECT_EQ(p1.serial.fontHeight, 25);
  EXPECT_EQ(p1.serial.box, (Rect{0, 170, 240, 195}));
}

}  // namespace
}  // namespace ravo
