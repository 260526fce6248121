// SPDX-License-Identifier: Apache-2.0
#include <QPixmap>
#include <cmath>

#include "IconImage.h"
#include "app/Resources.h"
#include "qtui/AppIcon.h"

namespace ravo {
namespace {

// Drawn this many times larger and scaled down, so the disc's edge is smooth and not stepped.
constexpr int kOversample = 4;

}  // namespace

// Draws the picture kOversample times larger and scales it down with smoothing, so the disc's edge
// is blended rather than stepped. For example, side 16 gives a 64-pixel square with centre 31.5,
// and only pixels within 64 * kIconDiscRadius of that centre are kept.
QImage IconImage(int side) {
  const int big = side * kOversample;
  const Bitmap picture = IconPicture(big);
  QImage image(big, big, QImage::Format_ARGB32_Premultiplied);
  const double centre = (big - 1) / 2.0, radius = big * kIconDiscRadius;
  for (int y = 0; y < big; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < big; ++x) {
      const bool inside = std::hypot(x - centre, y - centre) <= radius;
      // A pixel inside the disc is made fully opaque by OR-ing in the alpha byte. A pixel outside
      // it is 0, which in a premultiplied format is fully transparent.
      line[x] = inside ? (0xFF000000u | picture.At(x, y)) : 0u;
    }
  }
  return image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon WindowIcon() {
  QIcon icon;
  // Offers the window manager one pixmap at each of these sides, so it can pick the one nearest to
  // what it shows.
  for (const int side : {16, 24, 32, 48, 64, 128})
    icon.addPixmap(QPixmap::fromImage(IconImage(side)));
  return icon;
}

bool SaveIconPng(int side, const std::string& path) {
  // A side of zero or less returns false before anything is drawn. A failed save also gives false.
  return side > 0 && IconImage(side).save(QString::fromStdString(path), "PNG");
}

}  // namespace ravo
