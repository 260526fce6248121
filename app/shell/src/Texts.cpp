// SPDX-License-Identifier: Apache-2.0
#include "app/Texts.h"

namespace ravo {

// Only a Yes counts as confirmation; any other result means stay.
bool ConfirmQuit(MessageBoxes& boxes) {
  return boxes.Message(TextId::kQuitPrompt, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
         MsgResult::kYes;
}

}  // namespace ravo
