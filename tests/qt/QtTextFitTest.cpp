// SPDX-License-Identifier: Apache-2.0
// Every text a screen draws, and every button's label, measured in the window's own font at each
// handset size: the English texts must fit the boxes the layouts give them, as far as the Korean
// ones do (a few of the handset's own layouts are tighter than its own texts).
#include <QFontMetrics>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QtConvert.h"
#include "QtFixture.h"
#include "ScreenFixtures.h"
#include "app/Profile.h"
#include "issue/InputCode.h"
#include "issue/RegOtpDlg.h"
#include "issue/RegSvcDlg.h"
#include "otp/OtpSerialDlg.h"
#include "otp/OtpViewDlg.h"
#include "pin/ChkPinDlg.h"
#include "pin/ModPinDlg.h"
#include "pin/RegPinDlg.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

using testing::TestApp;

constexpr char16_t kPin[] = u"135790";

// One piece of text on a screen and the room it has.
struct Placed {
  std::string where;
  QFont font;
  std::u16string text;
  int width;  // pixels a line may take
  int lines;  // lines the box holds
};

using MakeScreen = std::function<std::unique_ptr<Screen>(TestApp&, TokenStore&)>;

struct ScreenCase {
  const char* name;
  MakeScreen make;
};

const ScreenCase kScreens[] = {
    {"CChkPinDlg", [](TestApp& a, TokenStore&) { return std::make_unique<CChkPinDlg>(a.context); }},
    {"CRegPinDlg", [](TestApp& a, TokenStore&) { return std::make_unique<CRegPinDlg>(a.context); }},
    {"CModPinDlg", [](TestApp& a, TokenStore&) { return std::make_unique<CModPinDlg>(a.context); }},
    {"CRegSvcDlg", [](TestApp& a, TokenStore&) { return std::make_unique<CRegSvcDlg>(a.context); }},
    {"CInputCode",
     [](TestApp& a, TokenStore& s) { return std::make_unique<CInputCode>(a.context, s); }},
    {"CRegOtpDlg",
     [](TestApp& a, TokenStore& s) {
       return std::make_unique<CRegOtpDlg>(a.context, s, kPin, u"1001");
     }},
    {"COtpSerialDlg",
     [](TestApp& a, TokenStore&) {
       return std::make_unique<COtpSerialDlg>(a.context, u"202612120001", u"1001", u"라보은행");
     }},
    {"COtpViewDlg",
     [](TestApp& a, TokenStore& s) {
       return std::make_unique<COtpViewDlg>(a.context, s, u"1001");
     }},
};

// What one screen shows at one size in one language, opened and painted as a front end would.
std::vector<Placed> PlacedTexts(const ScreenCase& screenCase, Size size, const TextTable& texts) {
  TestApp app(size);
  app.ui.SetTexts(texts);
  auto store = app.RegisteredStore(kPin);
  EXPECT_TRUE(testing::AddToken(*store, PinKey(kPin),
                                {"1001", Cp949FromWide(u"라보은행"), "202612120001", "20291231",
                                 Cp949FromWide(u"고객센터 02-000-0001"), 5}));
  std::unique_ptr<Screen> screen = screenCase.make(app, *store);
  std::vector<Placed> placed;
  app.ui.Do(screenCase.name, [&](Screen& s, testing::ScriptedWindow& w) {
    const int clientWidth = size.width;
    for (const DrawnText& t : app.ui.Paint(s)) {
      const int right = std::min<int>(t.box.right, clientWidth);
      placed.push_back({"painted", SystemFont(t.fontHeight, t.weight), t.text, right - t.box.left,
                        std::max(1, t.box.Height() / t.fontHeight)});
    }
    for (const ButtonSpec& b : w.Buttons()) {
      // A push button keeps a few pixels of frame on each side.
      placed.push_back(
          {"button", SystemFont(Scaled(size, 13), kFontWeightBold), b.label, b.box.Width() - 8, 1});
    }
    w.EndDialog(DialogResult::kCancel);
  });
  app.ui.RunModal(*screen);
  return placed;
}

std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(u'\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int Widest(const QFont& font, std::u16string_view text) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const std::u16string& line : Lines(text))
    widest = std::max(widest, metrics.horizontalAdvance(ToQ(line)));
  return widest;
}

TEST(QtTextFit, EnglishTextsFitTheirBoxesAtEverySizeAsTheKoreanDo) {
  testing::SharedFrontEnd();
  for (int profile = 0; profile < kLayoutProfiles; ++profile) {
    const Size size = ProfileSize(profile);
    for (const ScreenCase& screenCase : kScreens) {
      SCOPED_TRACE(std::string(screenCase.name) + " at " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      const std::vector<Placed> english = PlacedTexts(screenCase, size, EnglishTexts());
      const std::vector<Placed> korean = PlacedTexts(screenCase, size, KoreanTexts());
      ASSERT_FALSE(english.empty());
      ASSERT_EQ(english.size(), korean.size());
      for (std::size_t i = 0; i < english.size(); ++i) {
        const Placed& e = english[i];
        const Placed& k = korean[i];
        SCOPED_TRACE(e.where + " " + ToQ(e.text).toStdString());
        const int room = std::max(e.width, Widest(k.font, k.text));
        EXPECT_LE(Widest(e.font, e.text), room);
        const int koreanLines = static_cast<int>(Lines(k.text).size());
        EXPECT_LE(static_cast<int>(Lines(e.text).size()), std::max(e.lines, koreanLines));
      }
    }
  }
}

}  // namespace
}  // namespace ravo
