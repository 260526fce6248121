// SPDX-License-Identifier: Apache-2.0
#include "QtConvert.h"

#include <algorithm>
#include <cstdint>

#include "app/Canvas.h"

namespace ravo {

QString ToQ(std::u16string_view text) {
  // The size passed is the number of UTF-16 code units, not characters, so surrogate pairs arrive
  // intact.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQ(const QString& text) {
  // Copies the string's UTF-16 units one for one; size() also counts code units, so nothing is
  // transcoded.
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

QImage ToImage(const Bitmap& bitmap, bool blackTransparent) {
  QImage image(bitmap.width, bitmap.height,
               blackTransparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint32_t rgb = bitmap.At(x, y);
      // Every pixel is made fully opaque whatever its top byte holds, except that with
      // blackTransparent a value of exactly 0 becomes fully transparent.
      line[x] = (blackTransparent && rgb == 0) ? 0u : (0xFF000000u | rgb);
    }
  }
  return image;
}

QRect ToQRect(const Rect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

int Scaled(Size screen, int pixels) {
  // Integer arithmetic scales by 1.6 from a width of 480 up: 13 pixels gives 13 * 8 / 5 = 20, with
  // the fraction dropped.
  return screen.width >= 480 ? pixels * 8 / 5 : pixels;
}

QFont SystemFont(int pixelHeight, int weight) {
  QFont font(QString::fromUtf8(kFontFace));
  // A zero or negative height is clamped to one pixel.
  font.setPixelSize(std::max(1, pixelHeight));
  // Only two weights exist here: anything at or above kFontWeightBold is bold, everything else
  // normal.
  font.setWeight(weight >= kFontWeightBold ? QFont::Bold : QFont::Normal);
  return font;
}

}  // namespace ravo
