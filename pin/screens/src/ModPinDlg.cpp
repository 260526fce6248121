// SPDX-License-Identifier: Apache-2.0
#include "pin/ModPinDlg.h"

#include "app/Resources.h"
#include "app/Texts.h"
#include "crypto/Secure.h"
#include "pin/PinRules.h"
#include "store/PinKey.h"

namespace ravo {

// Profile 4 keeps the small screens' boxes under the wide title strip; profile 5 has its own.
const std::array<PinPairLayout, 6> kModPinLayouts = {{
    {13,
     0,
     186,
     {0, 0, 320, 25},
     {55, 35, 290, 48},
     {55, 60, 285, 73},
     {55, 76, 265, 100},
     {55, 105, 285, 118},
     {55, 121, 265, 145},
     {50, 150, 290, 163}},
    {12,
     0,
     183,
     {0, 0, 240, 25},
     {20, 60, 220, 72},
     {20, 85, 220, 97},
     {20, 105, 220, 121},
     {20, 130, 220, 142},
     {20, 150, 220, 166},
     {18, 175, 222, 187}},
    {12,
     0,
     183,
     {0, 0, 240, 25},
     {20, 60, 220, 72},
     {20, 85, 220, 97},
     {20, 105, 220, 121},
     {20, 130, 220, 142},
     {20, 150, 220, 166},
     {18, 175, 222, 187}},
    {13,
     0,
     186,
     {0, 0, 320, 25},
     {55, 35, 290, 48},
     {55, 60, 285, 73},
     {55, 76, 265, 100},
     {55, 105, 285, 118},
     {55, 121, 265, 145},
     {50, 150, 290, 163}},
    {13,
     0,
     183,
     {0, 0, 480, 50},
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
}};

// The current-PIN field is field 1, so the length check tests the current PIN first and puts the
// focus there when it is short. The change shows its own length message through the look.
CModPinDlg::CModPinDlg(AppContext& ctx)
    : CPinPairDlg("CModPinDlg", ctx,
                  PinPairLook{&kModPinLayouts, kModPinCurrentField, kModPinNewField, kMenuModPin,
                              TextId::kModPinTitle, TextId::kModPinLabel1, TextId::kModPinLabel2,
                              TextId::kModPinLengthMessage}) {}

// The softkey and the OK key both go to Change. Cancel ends at once with no quit prompt, and
// ChangePinStep then changes and says nothing.
void CModPinDlg::OnCommand(int id) {
  if (id == kCmdModPinChange)
    Change();
  else if (id == kCmdModPinCancel)
    EndDialog(DialogResult::kCancel);
}

void CModPinDlg::OnOk() {
  Change();
}

void CModPinDlg::OnCancel() {
  EndDialog(DialogResult::kCancel);
}

// The checks run from cheapest to costliest (lengths, equality, pattern, then the store), so a new
// PIN that would be refused never costs a VerifyPin.
void CModPinDlg::Change() {
  const Wiped<std::u16string> current(Window().EditText(kModPinCurrentField));
  const Wiped<std::u16string> fresh(Window().EditText(kModPinNewField));
  if (!LengthsOk(*current, *fresh))
    return;
  // For example, "135790" in both fields stops here, even though the current PIN may be right.
  if (*current == *fresh) {
    Notice(TextId::kSamePinMessage);
    return;
  }
  if (!CheckPinPattern(*fresh)) {
    Notice(TextId::kPinPatternMessage);
    return;
  }
  // Only the start-up check counts wrong entries: this one may be retried freely.
  switch (store_.VerifyPin(PinKey(*current))) {
    // The store accepted the current PIN. Only the new PIN is kept; the current one is wiped with
    // the field copy when Change returns.
    case 0:
      resultPin_ = *fresh;
      EndDialog(DialogResult::kOk);
      return;
    // A wrong current PIN leaves the screen open with both fields as typed.
    case -2:
      Notice(TextId::kWrongCurrentPinMessage);
      return;
    // Any other result means the store could not be read at all, so the program ends with failure
    // after the message.
    default:
      Notice(TextId::kModPinDamagedKeyMessage);
      ctx_.ui.EndProgram(kExitFailure);
      return;
  }
}

}  // namespace ravo
