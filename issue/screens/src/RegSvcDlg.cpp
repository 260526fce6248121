// SPDX-License-Identifier: Apache-2.0
#include "issue/RegSvcDlg.h"

#include "app/Profile.h"

namespace ravo {

// Holds one record per screen profile. OnInit picks the record from the profile and the screen
// size.
const std::array<RegSvcLayout, 6> kRegSvcLayouts = {{
    {{60, 55, 260, 95}, {60, 115, 260, 155}},      // 320 x 240
    {{20, 70, 220, 110}, {20, 130, 220, 170}},     // 240 x 320
    {{20, 90, 220, 130}, {20, 150, 220, 190}},     // 240 x 400
    {{60, 80, 260, 120}, {60, 140, 260, 180}},     // 320 x 320
    {{170, 120, 470, 180}, {170, 210, 470, 270}},  // 640 x 480
    {{90, 200, 390, 260}, {90, 290, 390, 350}},    // 480 x 800
}};

CRegSvcDlg::CRegSvcDlg(AppContext& ctx) : Screen("CRegSvcDlg"), ctx_(ctx) {}

void CRegSvcDlg::OnInit() {
  const Size screen = ctx_.ui.ScreenSize();
  const RegSvcLayout& layout = PickLayout(kRegSvcLayouts, GetScreenProfile(screen), screen);
  const TextTable& texts = ctx_.ui.Texts();
  // These button IDs are the commands that OnCommand listens for.
  Window().CreateButton(ButtonSpec{kButtonServiceList, layout.listButton,
                                   std::u16string(texts.Get(TextId::kButtonServiceList))});
  Window().CreateButton(ButtonSpec{kButtonServiceCode, layout.codeButton,
                                   std::u16string(texts.Get(TextId::kButtonServiceCode))});
}

void CRegSvcDlg::OnCommand(int command) {
  // Either button records its choice and closes the screen with OK. Any other command leaves
  // choice_ at kChoiceNone and the screen open.
  if (command == kButtonServiceList) {
    choice_ = kChoiceList;
    EndDialog(DialogResult::kOk);
  } else if (command == kButtonServiceCode) {
    choice_ = kChoiceCode;
    EndDialog(DialogResult::kOk);
  }
}

}  // namespace ravo
