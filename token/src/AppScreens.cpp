// SPDX-License-Identifier: Apache-2.0
#include "token/AppScreens.h"

#include "app/IntroDlg.h"
#include "otp/OtpListDlg.h"
#include "pin/ChkPinDlg.h"
#include "pin/RegPinDlg.h"

namespace ravo {

// The intro's result is ignored; the flow goes on however it ends.
void AppScreens::ShowIntro() {
  CIntroDlg intro(context_.ui);
  context_.ui.RunModal(intro);
}

// Any result other than kOk, not only a cancel, becomes an empty optional.
std::optional<std::u16string> AppScreens::ShowPinCheck() {
  CChkPinDlg check(context_);
  if (context_.ui.RunModal(check) != DialogResult::kOk)
    return std::nullopt;
  return check.ResultPin();
}

std::optional<std::u16string> AppScreens::ShowPinRegistration() {
  CRegPinDlg registration(context_);
  if (context_.ui.RunModal(registration) != DialogResult::kOk)
    return std::nullopt;
  return registration.ResultPin();
}

// The caller's pin is replaced with the list's CurrentPin once the screen ends, whatever the
// result.
DialogResult AppScreens::ShowOtpList(std::u16string& pin, TokenStore& store) {
  COtpListDlg list(context_, store, pin);
  const DialogResult result = context_.ui.RunModal(list);
  pin = list.CurrentPin();
  return result;
}

}  // namespace ravo
