// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "app/Bitmap.h"

namespace ravo {

// Service logos of our own making for the demo services and the sample pictures: a 45 x 45
// coloured shape with a white centre on white.
enum class LogoShape { kDisc, kSquare, kDiamond };
inline constexpr int kLogoSize = 45;
Bitmap DemoLogo(std::uint32_t colour, LogoShape shape);

}  // namespace ravo
