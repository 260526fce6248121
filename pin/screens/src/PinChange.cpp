// SPDX-License-Identifier: Apache-2.0
#include "pin/PinChange.h"

#include "crypto/Secure.h"
#include "pin/ModPinDlg.h"
#include "store/PinKey.h"

namespace ravo {

void ChangePinStep(AppContext& ctx, TokenStore& store, std::u16string& currentPin) {
  CModPinDlg screen(ctx);
  if (ctx.ui.RunModal(screen) != DialogResult::kOk)
    return;
  const int result = store.ChangePin(PinKey(currentPin), PinKey(screen.ResultPin()));
  // -5: the change is decided and only its files wait to be put in place by the next access;
  // from now on only the new PIN opens the store, so keeping the old one would lock the user out.
  if (result == 0 || result == -5) {
    Cleanse(currentPin);
    currentPin = screen.ResultPin();
    ctx.ui.Message(TextId::kPinChangedMessage, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  ctx.ui.Message(TextId::kPinChangeFailedMessage, MsgButtons::kOk, MsgIcon::kNone);
}

}  // namespace ravo
