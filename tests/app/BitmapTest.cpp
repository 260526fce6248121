// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "app/Bitmap.h"
#include "app/Resources.h"

namespace ravo {
namespace {

TEST(Bitmap, EncodesTwentyFourBitBottomUpAndDecodesBack) {
  Bitmap b(45, 45, 0xFFFFFF);
  b.Set(0, 0, 0x123456);
  b.Set(44, 44, 0xABCDEF);
  const Bytes file = EncodeBmp24(b);
  // 45 pixels of 3 bytes pad to 136-byte rows.
  EXPECT_EQ(file.size(), 54u + 136u * 45u);
  EXPECT_EQ(file[28], 24);
  // The last row of the file is the top row of the picture.
  const std::size_t top = 54 + 136 * 44;
  EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + top, file.begin() + top + 3)),
            (std::vector<std::uint8_t>{0x56, 0x34, 0x12}));
  const auto back = DecodeBmp(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, b.pixels);
}

TEST(Bitmap, RefusesFilesWhoseSizesDoNotAddUp) {
  Bytes file = EncodeBmp24(Bitmap(10, 10));
  EXPECT_FALSE(DecodeBmp(Bytes(file.begin(), file.end() - 1)));
  EXPECT_FALSE(DecodeBmp(Bytes(file.begin(), file.begin() + 20)));
  Bytes huge = file;
  huge[18] = 0xFF;
  huge[19] = 0xFF;  // width 65535
  EXPECT_FALSE(DecodeBmp(huge));
  Bytes notBmp = file;
  notBmp[0] = 'X';
  EXPECT_FALSE(DecodeBmp(notBmp));
  EXPECT_FALSE(DecodeBmp(Bytes{}));
}

TEST(Bitmap, ReadsEightBitPalettedTopDownFiles) {
  // A 2x2 top-down picture with a two-colour palette.
  Bytes file = {'B',
                'M',
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                62,
                0,
                0,
                0,
                40,
                0,
                0,
                0,
                2,
                0,
                0,
                0,
                0xFE,
                0xFF,
                0xFF,
                0xFF,
                1,
                0,
                8,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                2,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                /* palette */ 0xFF,
                0x00,
                0x00,
                0,
                0x00,
                0x00,
                0xFF,
                0,
                /* rows */ 0,
                1,
                0,
                0,
                1,
                0,
                0,
                0};
  const auto b = DecodeBmp(file);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->At(0, 0), 0x0000FFu);
  EXPECT_EQ(b->At(1, 0), 0xFF0000u);
  EXPECT_EQ(b->At(0, 1), 0xFF0000u);
}

TEST(Resources, BitmapsHaveTheirFixedSizes) {
  const struct {
    int id, width, height;
  } cases[] = {{183, 240, 25}, {186, 320, 25},  {187, 400, 45},
               {188, 640, 55}, {191, 240, 240}, {195, 280, 280}};
  for (const auto& c : cases) {
    const auto b = LoadBitmapResource(c.id);
    ASSERT_TRUE(b) << c.id;
    EXPECT_EQ(b->width, c.width) << c.id;
    EXPECT_EQ(b->height, c.height) << c.id;
  }
  EXPECT_FALSE(LoadBitmapResource(184));
}

// The icon must read at every size a desktop asks for: the disc fills it, the corners are left
// for transparency, and the key sits in the middle without the intro picture's words.
TEST(Resources, IconIsTheEmblemWithItsKeyCentred) {
  for (const int side : {64, 96, 240, 1024}) {
    SCOPED_TRACE(side);
    const Bitmap icon = IconPicture(side);
    ASSERT_EQ(icon.width, side);
    ASSERT_EQ(icon.height, side);
    for (const auto& [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}})
      EXPECT_EQ(icon.At(x, y), 0xFFFFFFu) << "corner " << x << "," << y;
    // The red ring at the top of the disc.
    EXPECT_EQ(icon.At(side / 2, side * 6 / 100), 0xD30101u);
    // White inside the inner disc is the key alone: centred, nothing in the lower quarter.
    const double centre = (side - 1) / 2.0, inner = side * 0.40;
    int top = side, bottom = -1;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double dx = x - centre, dy = y - centre;
        if (dx * dx + dy * dy <= inner * inner && icon.At(x, y) == 0xFFFFFFu) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    ASSERT_LE(top, bottom) << "no key";
    EXPECT_NEAR((top + bottom) / 2.0, centre, side * 0.05);
    EXPECT_LT(bottom, side * 3 / 4);
  }
}

}  // namespace
}  // namespace ravo
