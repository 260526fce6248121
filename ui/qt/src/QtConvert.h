// SPDX-License-Identifier: Apache-2.0
#pragma once

// Conversions between the screens' types and Qt's, and the handset's font.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <string>
#include <string_view>

#include "app/Bitmap.h"
#include "app/Geometry.h"

namespace ravo {

inline constexpr char kFontFace[] = "굴림";

QString ToQ(std::u16string_view text);
std::u16string FromQ(const QString& text);
// With blackTransparent, black pixels become transparent (list icons).
QImage ToImage(const Bitmap& bitmap, bool blackTransparent);
QRect ToQRect(const Rect& r);
// Control texts grow with the handset: the large profiles have twice the pixels.
int Scaled(Size screen, int pixels);
QFont SystemFont(int pixelHeight, int weight);

}  // namespace ravo
