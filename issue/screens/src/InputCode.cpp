// SPDX-License-Identifier: Apache-2.0
#include "issue/InputCode.h"

#include "app/Profile.h"
#include "platform/Codepage.h"

namespace ravo {

// Holds one layout per screen profile, in the order of the resolution comments. PickLayout chooses
// among them by the profile and the screen size.
const std::array<InputCodeLayout, 6> kInputCodeLayouts = {{
    {{100, 55, 220, 85}, {110, 105, 210, 140}},    // 320 x 240
    {{60, 70, 180, 100}, {70, 120, 170, 155}},     // 240 x 320
    {{60, 90, 180, 120}, {70, 140, 170, 175}},     // 240 x 400
    {{100, 80, 220, 110}, {110, 130, 210, 165}},   // 320 x 320
    {{220, 120, 420, 170}, {245, 200, 395, 250}},  // 640 x 480
    {{140, 200, 340, 250}, {165, 280, 315, 330}},  // 480 x 800
}};

CInputCode::CInputCode(AppContext& ctx, TokenStore& store)
    : Screen("CInputCode"), ctx_(ctx), store_(store) {}

void CInputCode::OnInit() {
  const Size screen = ctx_.ui.ScreenSize();
  const InputCodeLayout& layout = PickLayout(kInputCodeLayouts, GetScreenProfile(screen), screen);
  Window().CreateEdit(
      EditSpec{kEditServiceCode, layout.edit, kServiceCodeDigits, true, false, true});
  Window().CreateButton(
      ButtonSpec{kButtonRegisterCode, layout.button,
                 std::u16string(ctx_.ui.Texts().Get(TextId::kButtonRegisterCode))});
  // Focus starts in the code field, so typing and the OK key work at once.
  Window().SetFocus(kEditServiceCode);
}

void CInputCode::OnCommand(int command) {
  if (command == kButtonRegisterCode)
    Register();
}

void CInputCode::OnOk() {
  Register();
}

void CInputCode::Register() {
  // Both the button and the OK key come here, so the checks below apply to either.
  const std::u16string text = Window().EditText(kEditServiceCode);
  if (text.empty()) {
    ctx_.ui.Message(TextId::kMsgEnterCode, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  // The store is looked up by the CP949 form of the code, so the typed text is converted first. A
  // non-zero answer means the service is already registered.
  if (store_.HasKey(Cp949FromWide(text)) != 0) {
    ctx_.ui.Message(TextId::kMsgAlreadyRegistered, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  // The code is kept only after both checks pass, and the caller reads it through Code() after the
  // OK result.
  code_ = text;
  EndDialog(DialogResult::kOk);
}

}  // namespace ravo
