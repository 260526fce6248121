// SPDX-License-Identifier: Apache-2.0
#include "app/Resources.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ravo {
namespace {

// A 5 x 7 pixel face for the few letters the pictures spell; each row is five bits, left first.
struct Glyph {
  char letter;
  // Bit 4 of each row is the leftmost column.
  std::array<std::uint8_t, 7> rows;
};

constexpr Glyph kGlyphs[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
};

// Linear search. Letters without a face give nullptr, which DrawWord leaves blank.
const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kGlyphs) {
    if (g.letter == c)
      return &g;
  }
  return nullptr;
}

// Width in pixels of a word drawn with DrawWord at `scale`.
int WordWidth(std::string_view word, int scale) {
  // Each letter takes 6 * scale (five columns plus one gap), and the last gap is dropped: "RAVO"
  // at scale 2 is 4 * 12 - 2 = 46 pixels.
  return word.empty() ? 0 : static_cast<int>(word.size()) * 6 * scale - scale;
}

void DrawWord(Bitmap& b, std::string_view word, int x, int y, int scale, std::uint32_t rgb) {
  for (const char c : word) {
    if (const Glyph* g = FindGlyph(c)) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          // Shifting by 4 - col reads bit 4 for column 0, so glyphs draw left to right.
          if ((g->rows[row] >> (4 - col)) & 1) {
            b.FillRect(x + col * scale, y + row * scale, x + (col + 1) * scale,
                       y + (row + 1) * scale, rgb);
          }
        }
      }
    }
    // Unknown letters still advance, so spacing keeps matching WordWidth.
    x += 6 * scale;
  }
}

// Blends each of the three colour bytes linearly: t = 0 gives a, t = 1 gives b. Bits above the low
// 24 are dropped.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t) {
  auto channel = [&](int shift) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

constexpr std::uint32_t kNavy = 0x12306B;
constexpr std::uint32_t kTeal = 0x1C8A9E;
constexpr std::uint32_t kAccent = 0xD30101;

// The title strip: a navy-to-teal band, the product name in white and a thin red line below.
Bitmap TitleStrip(int width, int height) {
  Bitmap b(width, height);
  for (int x = 0; x < width; ++x) {
    // Dividing by width - 1 makes the last column exactly teal.
    const std::uint32_t c = Mix(kNavy, kTeal, static_cast<double>(x) / (width - 1));
    // Each column stops two rows short of the bottom, leaving room for the accent line.
    b.FillRect(x, 0, x + 1, height - 2, c);
  }
  b.FillRect(0, height - 2, width, height, kAccent);
  // For height 25: scale (25 - 6) / 8 = 2, text 14 pixels tall, drawn at y (25 - 2 - 14) / 2 = 4.
  const int scale = std::max(1, (height - 6) / 8);
  const int textHeight = 7 * scale;
  DrawWord(b, "RAVO", 8, (height - 2 - textHeight) / 2, scale, 0xFFFFFF);
  return b;
}

// The emblem: a navy disc in a red ring holding a stylised key, its bow's centre at bowY.
Bitmap Emblem(int side, int bowY) {
  Bitmap b(side, side);
  // The centre sits halfway between pixel centres, so the disc is symmetric.
  const double c = (side - 1) / 2.0;
  const double outer = side * kIconDiscRadius, ring = side * 0.42;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - c, y - c);
      // Pixels farther than `outer` from the centre are left as the Bitmap was made.
      if (d <= outer && d > ring)
        b.Set(x, y, kAccent);
      if (d <= ring)
        b.Set(x, y, Mix(kNavy, kTeal, (y / static_cast<double>(side))));
    }
  }
  // The key: a ring for the bow, a shaft and two bits.
  const int bowX = side * 30 / 100;
  // The bow is an annulus between these radii, so its middle shows the disc.
  const double bowOuter = side * 0.085, bowInner = side * 0.04;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - bowX, y - bowY);
      if (d <= bowOuter && d >= bowInner)
        b.Set(x, y, 0xFFFFFF);
    }
  }
  const int shaft = std::max(2, side / 40);
  // The shaft runs from the bow's outer edge to 74% across and is 2 * shaft thick, centred on
  // bowY.
  b.FillRect(bowX + static_cast<int>(bowOuter), bowY - shaft, side * 74 / 100, bowY + shaft,
             0xFFFFFF);
  // Both bits hang down from the shaft's centre line. The second, at 70%, is longer (side / 10
  // against side / 14).
  b.FillRect(side * 62 / 100, bowY, side * 62 / 100 + shaft * 2, bowY + side / 14, 0xFFFFFF);
  b.FillRect(side * 70 / 100, bowY, side * 70 / 100 + shaft * 2, bowY + side / 10, 0xFFFFFF);
  return b;
}

// The intro picture: the emblem with its key over the words RAVO and OTP.
Bitmap IntroPicture(int side) {
  // The bow sits higher here than in the icon, leaving the lower half for the words.
  Bitmap b = Emblem(side, side * 36 / 100);
  const int big = std::max(1, side / 40);
  // Centred with WordWidth: for side 240, big = 6, the width is 4 * 36 - 6 = 138, so x = 51 and y
  // = 129.
  DrawWord(b, "RAVO", (side - WordWidth("RAVO", big)) / 2, side * 54 / 100, big, 0xFFFFFF);
  const int small = std::max(1, side / 60);
  // The second line starts 9 * big lower: seven rows of the big letters plus a gap of two.
  DrawWord(b, "OTP", (side - WordWidth("OTP", small)) / 2, side * 54 / 100 + 9 * big, small,
           0xFFD24A);
  return b;
}

}  // namespace

Bitmap IconPicture(int side) {
  // The key spans from above its bow to the end of its longer bit: centred, it reads at 16 pixels.
  return Emblem(side, side * 49 / 100);
}

// Fixed sizes per id. Any other id gives nullopt, which LoadBitmapResource passes on.
std::optional<Size> BitmapResourceSize(int id) {
  switch (id) {
    case kBitmapTitlePortrait:
      return Size{240, 25};
    case kBitmapTitleLandscape:
      return Size{320, 25};
    case kBitmapStripWide:
      return Size{400, 45};
    case kBitmapStripLarge:
      return Size{640, 55};
    case kBitmapIntroSmall:
      return Size{240, 240};
    case kBitmapIntroLarge:
      return Size{280, 280};
    default:
      return std::nullopt;
  }
}

std::optional<Bitmap> LoadBitmapResource(int id) {
  const auto size = BitmapResourceSize(id);
  if (!size)
    return std::nullopt;
  if (id == kBitmapIntroSmall || id == kBitmapIntroLarge)
    return IntroPicture(size->width);
  return TitleStrip(size->width, size->height);
}

const MenuResource* FindMenu(int id) {
  using enum TextId;
  // Function-local static, so the returned pointers stay valid for the program's life. Keys with
  // command 0 carry item lists, and `{}` items are value-initialised entries.
  static const MenuResource kMenus[] = {
      {kMenuFrame, {kKeyMenu, 0, {}}, std::nullopt},
      {kMenuRegPin, {kKeyRegister, 32793, {}}, SoftKey{kKeyCancel, 32794, {}}},
      {kMenuChkPin, {kOk, 32795, {}}, SoftKey{kKeyCancel, 32796, {}}},
      {kMenuModPin, {kKeyChange, 32799, {}}, SoftKey{kKeyCancel, 32800, {}}},
      {kMenuCpList, {kKeyRegister, 32801, {}}, SoftKey{kKeyCancel, 32802, {}}},
      {kMenuOtpView,
       {kKeyRegenerate, 32817, {}},
       SoftKey{kKeyMenu,
               0,
               {{32818, kMenuCopy},
                {32815, kMenuShowSerial},
                {32814, kMenuUsage},
                {32813, kMenuDeleteOtp},
                {},
                {32812, kMenuMainScreen}}}},
      {kMenuOtpList,
       {kKeyQuit, 32832, {}},
       SoftKey{kKeyMenu,
               0,
               {{32828, kMenuAbout},
                {},
                {32829, kMenuNewOtp},
                {32830, kMenuChangePin},
                {},
                {32831, kMenuHelp}}}},
  };
  // Linear search. An unknown id gives nullptr.
  for (const MenuResource& m : kMenus) {
    if (m.id == id)
      return &m;
  }
  return nullptr;
}

}  // namespace ravo
