// SPDX-License-Identifier: Apache-2.0
#include "pin/PinRules.h"

#include <cstddef>

namespace ravo {
namespace {

constexpr int kMaxRunCount = 3;

// Any character that is not a digit counts as 0. So 'a' followed by '1' counts as an ascending
// step.
int DigitValue(char16_t c) {
  return c >= u'0' && c <= u'9' ? c - u'0' : 0;
}

}  // namespace

bool PinLengthOk(std::u16string_view pin) {
  return pin.size() >= static_cast<std::size_t>(kMinPinLength) &&
         pin.size() <= static_cast<std::size_t>(kMaxPinLength);
}

bool CheckPinPattern(std::u16string_view pin) {
  int repeats = 0;
  int ascending = 0;
  int descending = 0;
  for (std::size_t i = 0; i + 1 < pin.size(); ++i) {
    if (pin[i] == pin[i + 1])
      ++repeats;
    // step is the left value minus the right one: "21" gives 1 (descending) and "12" gives -1
    // (ascending).
    const int step = DigitValue(pin[i]) - DigitValue(pin[i + 1]);
    if (step == 1)
      ++descending;
    else if (step == -1)
      ++ascending;
  }
  // The counts cover the whole PIN, not runs. "123945" has three separate ascending steps (1-2,
  // 2-3, 4-5) and is refused.
  return repeats < kMaxRunCount && ascending < kMaxRunCount && descending < kMaxRunCount;
}

}  // namespace ravo
