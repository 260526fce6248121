// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/Geometry.h"
#include "platform/Bytes.h"

namespace ravo {

// A picture in memory, top row first, one 0xRRGGBB value per pixel.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h, std::uint32_t fill = 0xFFFFFF)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void Set(int x, int y, std::uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      pixels[static_cast<std::size_t>(y) * width + x] = rgb;
    }
  }
  void FillRect(int left, int top, int right, int bottom, std::uint32_t rgb);
  bool Empty() const { return width <= 0 || height <= 0; }
};

// Reads an uncompressed Windows bitmap (1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down).
// Nothing for anything else, or for a file whose sizes do not add up.
std::optional<Bitmap> DecodeBmp(ByteView file);

// Writes a 24-bit bottom-up bitmap, the form of the program's own pictures and the logos.
Bytes EncodeBmp24(const Bitmap& bitmap);

}  // namespace ravo
