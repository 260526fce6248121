// SPDX-License-Identifier: Apache-2.0
#include "pin/RegPinDlg.h"

#include "app/Resources.h"
#include "app/Texts.h"
#include "crypto/Secure.h"
#include "pin/PinRules.h"
#include "store/PinKey.h"

namespace ravo {

// Profiles 0 and 3 share a record, as do 1 and 2, and 4 and 5. Unlike the change screen's table,
// profile 4 here takes the large boxes.
const std::array<PinPairLayout, 6> kRegPinLayouts = {{
    {13,
     0,
     186,
     {0, 0, 320, 25},
     {45, 35, 290, 48},
     {55, 60, 285, 73},
     {55, 76, 265, 100},
     {55, 105, 285, 118},
     {55, 121, 265, 145},
     {50, 150, 290, 163}},
    {12,
     0,
     183,
     {0, 0, 240, 25},
     {13, 60, 227, 72},
     {20, 85, 225, 97},
     {20, 105, 225, 121},
     {20, 130, 225, 142},
     {20, 150, 225, 166},
     {15, 175, 225, 187}},
    {12,
     0,
     183,
     {0, 0, 240, 25},
     {13, 60, 227, 72},
     {20, 85, 225, 97},
     {20, 105, 225, 121},
     {20, 130, 225, 142},
     {20, 150, 225, 166},
     {15, 175, 225, 187}},
    {13,
     0,
     186,
     {0, 0, 320, 25},
     {45, 35, 290, 48},
     {55, 60, 285, 73},
     {55, 76, 265, 100},
     {55, 105, 285, 118},
     {55, 121, 265, 145},
     {50, 150, 290, 163}},
    {23,
     0,
     183,
     {0, 0, 480, 50},
     {50, 120, 800, 143},
     {60, 160, 800, 183},
     {60, 190, 410, 223},
     {60, 230, 800, 253},
     {60, 260, 410, 293},
     {50, 310, 800, 333}},
    {23,
     0,
     183,
     {0, 0, 480, 50},
     {50, 120, 800, 143},
     {60, 160, 800, 183},
     {60, 190, 410, 223},
     {60, 230, 800, 253},
     {60, 260, 410, 293},
     {50, 310, 800, 333}},
}};

// The new PIN is field 1, so a short entry there is reported and focused before the confirmation.
CRegPinDlg::CRegPinDlg(AppContext& ctx)
    : CPinPairDlg("CRegPinDlg", ctx,
                  PinPairLook{&kRegPinLayouts, kRegPinNewField, kRegPinConfirmField, kMenuRegPin,
                              TextId::kRegPinTitle, TextId::kRegPinLabel1, TextId::kRegPinLabel2,
                              TextId::kPinLengthMessage}) {}

void CRegPinDlg::OnCommand(int id) {
  if (id == kCmdRegPinRegister)
    Register();
  else if (id == kCmdRegPinCancel)
    CancelPrompt();
}

void CRegPinDlg::OnOk() {
  Register();
}

void CRegPinDlg::OnCancel() {
  CancelPrompt();
}

// Lengths, then agreement, then pattern, then the store write. The PIN is returned only once the
// authentication file holds it.
void CRegPinDlg::Register() {
  const Wiped<std::u16string> pin(Window().EditText(kRegPinNewField));
  const Wiped<std::u16string> confirmation(Window().EditText(kRegPinConfirmField));
  if (!LengthsOk(*pin, *confirmation))
    return;
  // On a mismatch, for example "135790" against "135791", the focus goes back to the new PIN
  // rather than the confirmation.
  if (*pin != *confirmation) {
    Notice(TextId::kPinMismatchMessage);
    Window().SetFocus(kRegPinNewField);
    return;
  }
  if (!CheckPinPattern(*pin)) {
    Notice(TextId::kPinPatternMessage);
    return;
  }
  // A failed write ends the program instead of returning. The caller never gets a PIN that the
  // store does not hold.
  if (store_.RegisterPin(PinKey(*pin)) != 0) {
    Notice(TextId::kPinSettingFailedMessage);
    ctx_.ui.EndProgram(kExitFailure);
    return;
  }
  resultPin_ = *pin;
  EndDialog(DialogResult::kOk);
}

// If the quit is declined the screen simply stays open. Otherwise kCancel is returned and the
// caller ends the start-up.
void CRegPinDlg::CancelPrompt() {
  if (ConfirmQuit(ctx_.ui))
    EndDialog(DialogResult::kCancel);
}

}  // namespace ravo
