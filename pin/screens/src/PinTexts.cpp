// SPDX-License-Identifier: Apache-2.0
#include "pin/PinTexts.h"

namespace ravo {

// Each decimal digit (and a '-' sign) is ASCII, so widening char by char is exact; 3 yields text
// ending "(3)".
std::u16string WrongPinMessage(int failureCount) {
  std::u16string text = u"비밀번호가 올바르지 않습니다. 오류횟수(";
  for (const char c : std::to_string(failureCount))
    text.push_back(static_cast<char16_t>(c));
  text += u")";
  return text;
}

}  // namespace ravo
