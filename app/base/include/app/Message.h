// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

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
};

}  // namespace ravo
