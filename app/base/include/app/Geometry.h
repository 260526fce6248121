// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

namespace ravo {

// A box as left, top, right, bottom, like the handset's rectangles.
struct Rect {
  // Width and Height are plain differences: left 2 and right 5 give 3, and a box whose right lies
  // left of its left gives a negative width.
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// Colours as three separate 0-255 channels, unlike Bitmap's packed 0xRRGGBB pixel values.
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kOtpRed{211, 1, 1};

}  // namespace ravo
