// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>

#include "app/Geometry.h"

namespace ravo {

// Screen profiles: 0 320x240, 1 240x320, 2 240x400, 3 320x320, 4 640x480, 5 480x800, 6 800x600,
// -1 any other size. Width is compared first, then height.
int GetScreenProfile(Size screen);

// The sizes of profiles 0 to 6.
Size ProfileSize(int profile);

inline constexpr int kLayoutProfiles = 6;

// Layout tables hold rows for profiles 0 to 5. Profile 6 (800x600) takes the landscape row of
// profile 4; an unknown size takes the row whose screen is nearest in width and height.
int LayoutRow(int profile, Size screen);

template <typename Record>
const Record& PickLayout(const std::array<Record, kLayoutProfiles>& table, int profile,
                         Size screen) {
  return table[static_cast<std::size_t>(LayoutRow(profile, screen))];
}

// Height of the soft-key bar below a screen's client area.
int SoftKeyBarHeight(Size screen);

}  // namespace ravo
