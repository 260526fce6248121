// SPDX-License-Identifier: Apache-2.0
#include "app/DemoLogo.h"

#include <cstdlib>

namespace ravo {

// The centre c is 22, so the disc (radius 20) spans 2 to 42, the square 4 to 40 and the diamond 1
// to 43 on each axis.
Bitmap DemoLogo(std::uint32_t colour, LogoShape shape) {
  Bitmap b(kLogoSize, kLogoSize, 0xFFFFFF);
  const int c = kLogoSize / 2;
  for (int y = 0; y < kLogoSize; ++y) {
    for (int x = 0; x < kLogoSize; ++x) {
      const int dx = std::abs(x - c), dy = std::abs(y - c);
      const bool inside = shape == LogoShape::kDisc     ? dx * dx + dy * dy <= 20 * 20
                          : shape == LogoShape::kSquare ? dx <= 18 && dy <= 18
                                                        : dx + dy <= 21;
      if (inside)
        b.Set(x, y, colour);
    }
  }
  // Whitens the 11 x 11 square from 17 to 27, since right and bottom are exclusive.
  b.FillRect(c - 5, c - 5, c + 6, c + 6, 0xFFFFFF);
  return b;
}

}  // namespace ravo
