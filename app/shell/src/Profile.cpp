// SPDX-License-Identifier: Apache-2.0
#include "app/Profile.h"

#include <cstdlib>
#include <limits>

namespace ravo {
namespace {

// Indexed by profile number: entry p is the size that GetScreenProfile maps to p, so
// ProfileSize(GetScreenProfile(s)) gives back s for each of the seven sizes.
constexpr Size kProfileSizes[] = {{320, 240}, {240, 320}, {240, 400}, {320, 320},
                                  {640, 480}, {480, 800}, {800, 600}};

}  // namespace

int GetScreenProfile(Size screen) {
  // Width first, then height: a matching width with another height is no profile.
  switch (screen.width) {
    case 320:
      return screen.height == 240 ? 0 : screen.height == 320 ? 3 : -1;
    case 240:
      return screen.height == 320 ? 1 : screen.height == 400 ? 2 : -1;
    case 640:
      return screen.height == 480 ? 4 : -1;
    case 480:
      return screen.height == 800 ? 5 : -1;
    case 800:
      return screen.height == 600 ? 6 : -1;
    default:
      return -1;
  }
}

// Any number outside 0..6, including the -1 of an unknown screen, gives an empty Size.
Size ProfileSize(int profile) {
  if (profile < 0 || profile > 6)
    return {};
  return kProfileSizes[profile];
}

// A 240 x 330 screen with no profile is 10 from 240 x 320 and at least 70 from every other size,
// so it gets row 1.
int LayoutRow(int profile, Size screen) {
  if (profile >= 0 && profile < kLayoutProfiles)
    return profile;
  if (profile == 6)
    return 4;
  // Returned only if the loop never runs.
  int best = 1;
  // Starting at the maximum lets the first size's distance always replace it.
  long bestDistance = std::numeric_limits<long>::max();
  for (int p = 0; p < kLayoutProfiles; ++p) {
    // Widened to long before subtracting, so the sum of the two gaps cannot overflow int.
    const long d = std::labs(static_cast<long>(kProfileSizes[p].width) - screen.width) +
                   std::labs(static_cast<long>(kProfileSizes[p].height) - screen.height);
    if (d < bestDistance) {
      bestDistance = d;
      best = p;
    }
  }
  return best;
}

int SoftKeyBarHeight(Size screen) {
  // Only the width decides, so 480 x 320 gets the tall bar as well.
  return screen.width >= 480 ? 52 : 26;
}

}  // namespace ravo
