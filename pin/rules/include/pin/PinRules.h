// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace ravo {

inline constexpr int kMinPinLength = 6;
inline constexpr int kMaxPinLength = 16;

// 6 to 16 characters; every PIN field is checked on its own.
bool PinLengthOk(std::u16string_view pin);

// False (refused) when the PIN has three or more repeats, three or more ascending steps or three
// or more descending steps between neighbouring characters, counted over the whole PIN: steps
// apart from each other add up. A character that is not a digit counts as 0.
bool CheckPinPattern(std::u16string_view pin);

}  // namespace ravo
