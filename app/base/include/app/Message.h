// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "app/TextTable.h"

namespace ravo {

enum class MsgButtons { kOk, kYesNo };
enum class MsgIcon { kNone, kQuestion, kInformation, kWarning, kStop };
// The values are the handset's own button codes.
enum class MsgResult { kOk = 1, kYes = 6, kNo = 7 };

// How logic below the screens shows a message: the screens implement it, so the protocol and the
// store never draw anything themselves.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual MsgResult MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) = 0;
  // The user's language: every text shown through this seam comes from it.
  virtual const TextTable& Texts() const = 0;

  // The box with the text `id` names in the user's language.
  MsgResult Message(TextId id, MsgButtons buttons, MsgIcon icon) {
    return MessageBox(Texts().Get(id), buttons, icon);
  }
};

}  // namespace ravo
