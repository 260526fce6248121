// SPDX-License-Identifier: Apache-2.0
#include "app/Screen.h"

namespace ravo {

// Characters are appended until maxLength is reached. With digitsOnly, anything but '0'..'9' is
// skipped without using up room. Text already over the limit is kept as it is.
std::u16string AcceptFieldInput(const EditSpec& control, std::u16string current,
                                std::u16string_view typed) {
  for (const char16_t c : typed) {
    if (static_cast<int>(current.size()) >= control.maxLength)
      break;
    if (control.digitsOnly && (c < u'0' || c > u'9'))
      continue;
    current.push_back(c);
  }
  return current;
}

}  // namespace ravo
