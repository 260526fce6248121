// SPDX-License-Identifier: Apache-2.0
#include "pin/ChkPinDlg.h"

#include <cstdint>
#include <limits>

#include "app/Profile.h"
#include "app/Resources.h"
#include "app/Texts.h"
#include "crypto/Secure.h"
#include "pin/PinRules.h"
#include "store/PinKey.h"

namespace ravo {

const std::array<ChkPinLayout, 6> kChkPinLayouts = {{
    {13,
     0,
     186,
     {0, 0, 320, 25},
     {65, 35, 300, 48},
     {65, 60, 300, 86},
     {65, 95, 300, 108},
     {65, 115, 260, 139}},
    {12,
     0,
     183,
     {0, 0, 240, 25},
     {20, 60, 220, 72},
     {20, 85, 220, 109},
     {20, 125, 220, 137},
     {20, 145, 220, 161}},
    {12,
     0,
     183,
     {0, 0, 240, 25},
     {20, 60, 220, 72},
     {20, 85, 220, 109},
     {20, 125, 220, 137},
     {20, 145, 220, 161}},
    {13,
     0,
     186,
     {0, 0, 320, 25},
     {65, 35, 300, 48},
     {65, 60, 300, 86},
     {65, 95, 300, 108},
     {65, 115, 260, 139}},
    {23,
     0,
     183,
     {0, 0, 480, 50},
     {70, 120, 480, 143},
     {70, 160, 480, 206},
     {70, 230, 480, 253},
     {70, 260, 410, 293}},
    {23,
     0,
     183,
     {0, 0, 480, 50},
     {70, 120, 480, 143},
     {70, 160, 480, 206},
     {70, 230, 480, 253},
     {70, 260, 410, 293}},
}};

CChkPinDlg::CChkPinDlg(AppContext& ctx)
    : Screen("CChkPinDlg"),
      ctx_(ctx),
      store_(ctx.platform.files, ctx.platform.adapters, ctx.platform.clock,
             ctx.paths.StoreDirectory(), ctx.paths.IconDirectory()) {}

CChkPinDlg::~CChkPinDlg() {
  Cleanse(resultPin_);
}

const ChkPinLayout& CChkPinDlg::Layout() const {
  return PickLayout(kChkPinLayouts, profile_, ctx_.ui.ScreenSize());
}

void CChkPinDlg::OnInit() {
  profile_ = GetScreenProfile(ctx_.ui.ScreenSize());
  Window().CreateEdit(EditSpec{kChkPinField, Layout().pinField, kMaxPinLength, true, true, false});
  Window().SetSoftKeys(kMenuChkPin);
  Window().SetFocus(kChkPinField);
}

void CChkPinDlg::OnPaint(PaintTarget& target) {
  const ChkPinLayout& layout = Layout();
  const TextTable& texts = ctx_.ui.Texts();
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.titleBitmap);
    for (const auto& [box, text] : {std::pair{layout.title, TextId::kChkPinTitle},
                                    std::pair{layout.warning, TextId::kChkPinWarning},
                                    std::pair{layout.label, TextId::kChkPinLabel}}) {
      DrawTextBox(surface, layout.fontHeight, kBlack, kFontWeightBold, box, kTextTopLeft,
                  texts.Get(text));
    }
  });
}

void CChkPinDlg::OnCommand(int id) {
  if (id == kCmdChkPinOk)
    Check();
  else if (id == kCmdChkPinCancel)
    QuitPrompt();
}

void CChkPinDlg::OnOk() {
  Check();
}

void CChkPinDlg::OnCancel() {
  QuitPrompt();
}

void CChkPinDlg::QuitPrompt() {
  if (ConfirmQuit(ctx_.ui))
    ctx_.ui.EndProgram(kExitOk);
}

void CChkPinDlg::Check() {
  Wiped<std::u16string> pin(Window().EditText(kChkPinField));
  // The field stops at 16 characters; a longer text could only be cut short by the key buffer,
  // and a cut PIN must never be the one that opens the store.
  if (!PinLengthOk(*pin)) {
    ctx_.ui.Message(TextId::kPinLengthMessage, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }

  const int verified = store_.VerifyPin(PinKey(*pin));
  if (verified != 0 && verified != -2) {
    EndDamaged();
    return;
  }
  // No start ever writes a count below zero or past the limit: such a count is a damaged file,
  // and a damaged byte must not delete every key.
  if (store_.FailureCount() < 0 || store_.FailureCount() > kPinLockoutCount) {
    EndDamaged();
    return;
  }
  // A count at the limit means an earlier lockout could not delete the store: no PIN opens it
  // any more.
  if (store_.FailureCount() == kPinLockoutCount) {
    LockOut(store_.FailureCount());
    return;
  }
  if (verified == 0) {
    resultPin_ = *pin;
    EndDialog(DialogResult::kOk);
    return;
  }

  Window().SetEditText(kChkPinField, u"");
  const std::int64_t raised = static_cast<std::int64_t>(store_.FailureCount()) + 1;
  const int count = static_cast<int>(raised > std::numeric_limits<std::int32_t>::max()
                                         ? std::numeric_limits<std::int32_t>::max()
                                         : raised);
  if (count >= kPinLockoutCount) {
    LockOut(count);
    return;
  }
  store_.SetFailureCount(count);
  // A wrong entry that is not on disk does not count: with a file that cannot be written the
  // lockout could be dodged by trying forever.
  if (store_.SaveAuth() != 0) {
    EndDamaged();
    return;
  }
  ctx_.ui.MessageBox(ctx_.ui.Texts().Format(TextId::kWrongPinMessage, {NumberText(count)}),
                     MsgButtons::kOk, MsgIcon::kNone);
}

void CChkPinDlg::LockOut(int failureCount) {
  // The count goes to disk first: should the deletion fail, the store stays locked.
  store_.SetFailureCount(failureCount);
  store_.SaveAuth();
  const bool wiped = store_.Wipe() == 0;
  ctx_.ui.Message(TextId::kLockoutMessage, MsgButtons::kOk, MsgIcon::kNone);
  if (!wiped)
    ctx_.ui.Message(TextId::kWipeFailedMessage, MsgButtons::kOk, MsgIcon::kNone);
  ctx_.ui.EndProgram(kExitFailure);
}

void CChkPinDlg::EndDamaged() {
  ctx_.ui.Message(TextId::kDamagedKeyMessage, MsgButtons::kOk, MsgIcon::kNone);
  ctx_.ui.EndProgram(kExitFailure);
}

}  // namespace ravo
