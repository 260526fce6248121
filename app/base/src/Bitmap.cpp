// SPDX-License-Identifier: Apache-2.0
#include "app/Bitmap.h"

#include <algorithm>

namespace ravo {
namespace {

// Reads little-endian header fields. The callers keep every read inside b: DecodeBmp's header
// fields lie within its 54-byte minimum.
std::uint32_t Le16(ByteView b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
// The top byte is widened to 32 bits before its shift, because a byte of 0x80 or more shifted 24
// places as an int would overflow. The lower three bytes fit in int.
std::uint32_t Le32(ByteView b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Appends v's low 16 bits, least significant byte first, which is the byte order of every BMP
// field.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Upper bound on either side of a decoded picture: 4096 x 4096 caps the Bitmap at 16M pixels and
// keeps stride * height far from overflowing size_t.
constexpr int kMaxSide = 4096;

}  // namespace

// Clips the rectangle to the bitmap, with right and bottom exclusive. A rectangle wholly outside,
// or one with right <= left, sets nothing.
void Bitmap::FillRect(int left, int top, int right, int bottom, std::uint32_t rgb) {
  for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, width); ++x)
      Set(x, y, rgb);
  }
}

std::optional<Bitmap> DecodeBmp(ByteView file) {
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
    return std::nullopt;
  // Offsets 10 and 14 hold the pixel-data offset and the info header's size. 40 is the smallest
  // info header that holds the fields read below.
  const std::uint32_t dataOffset = Le32(file, 10);
  const std::uint32_t headerSize = Le32(file, 14);
  if (headerSize < 40 || 14 + static_cast<std::size_t>(headerSize) > file.size())
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(Le32(file, 18));
  const auto rawHeight = static_cast<std::int32_t>(Le32(file, 22));
  const std::uint32_t bits = Le16(file, 28);
  const std::uint32_t compression = Le32(file, 30);
  std::uint32_t paletteCount = Le32(file, 46);
  const bool bottomUp = rawHeight > 0;
  // A negative height marks a top-down file. INT32_MIN has no positive counterpart, so it becomes
  // 0 and is refused just below.
  const int height = rawHeight == INT32_MIN ? 0 : (bottomUp ? rawHeight : -rawHeight);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return std::nullopt;
  // Only uncompressed data passes, plus 32-bit bitfields. Their masks are ignored and the bytes
  // are read as blue, green, red.
  if (compression != 0 && !(compression == 3 && bits == 32))
    return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return std::nullopt;

  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    // A palette count of 0 means the full 2^bits entries, and a larger count is cut to that. For
    // example, 4 bits gives 16 entries of 4 bytes (blue, green, red, unused) right after the info
    // header.
    if (paletteCount == 0 || paletteCount > (1u << bits))
      paletteCount = 1u << bits;
    const std::size_t paletteAt = 14 + headerSize;
    if (paletteAt + paletteCount * 4 > file.size())
      return std::nullopt;
    for (std::uint32_t i = 0; i < paletteCount; ++i) {
      const std::size_t p = paletteAt + i * 4;
      palette.push_back((file[p + 2] << 16) | (file[p + 1] << 8) | file[p]);
    }
  }
  // Each row is padded to a multiple of 4 bytes: 3 pixels at 24 bits take 72 bits, and
  // (72+31)/32*4 = 12 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // The size check is written as a subtraction so that a large dataOffset cannot overflow a sum.
  // Together the two checks keep every pixel read below inside the file.
  if (dataOffset > file.size() || stride * height > file.size() - dataOffset)
    return std::nullopt;

  Bitmap bitmap(width, height);
  for (int row = 0; row < height; ++row) {
    const std::size_t line = dataOffset + stride * row;
    // Bottom-up files store the last row first, so file row 0 lands at y = height-1.
    const int y = bottomUp ? height - 1 - row : row;
    for (int x = 0; x < width; ++x) {
      std::uint32_t rgb = 0;
      switch (bits) {
        case 32:
        case 24: {
          const std::size_t p = line + static_cast<std::size_t>(x) * (bits / 8);
          rgb = (file[p + 2] << 16) | (file[p + 1] << 8) | file[p];
          break;
        }
        default: {
          const std::size_t bitAt = static_cast<std::size_t>(x) * bits;
          const std::uint8_t byte = file[line + bitAt / 8];
          // Pixels narrower than a byte are packed from the high bits down. At 4 bits, x=1 has
          // bitAt 4 and shift 8-4-4 = 0, which selects the low nibble.
          const unsigned shift = 8 - bits - bitAt % 8;
          const std::uint32_t index = (byte >> shift) & ((1u << bits) - 1);
          // An index past a short palette reads as black.
          rgb = index < palette.size() ? palette[index] : 0;
        }
      }
      bitmap.Set(x, y, rgb);
    }
  }
  return bitmap;
}

Bytes EncodeBmp24(const Bitmap& bitmap) {
  // Rows take 3 bytes per pixel, rounded up to a multiple of 4: width 5 gives 15 bytes, padded to
  // 16.
  const std::size_t stride = (static_cast<std::size_t>(bitmap.width) * 3 + 3) / 4 * 4;
  const std::size_t imageSize = stride * bitmap.height;
  Bytes out;
  out.reserve(54 + imageSize);
  out.push_back('B');
  out.push_back('M');
  // File header: total size, two reserved zero words, and pixel data right after the 54 header
  // bytes. The 40-byte info header follows.
  Put32(out, static_cast<std::uint32_t>(54 + imageSize));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(bitmap.width));
  Put32(out, static_cast<std::uint32_t>(bitmap.height));
  // One plane, 24 bits, no compression, the image size, equal horizontal and vertical resolution,
  // and zero palette counts.
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(imageSize));
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // Writes the last row first, each pixel as blue, green, red, then zeros up to the stride.
  for (int row = bitmap.height - 1; row >= 0; --row) {
    std::size_t written = 0;
    for (int x = 0; x < bitmap.width; ++x, written += 3) {
      const std::uint32_t rgb = bitmap.At(x, row);
      out.push_back(static_cast<std::uint8_t>(rgb));
      out.push_back(static_cast<std::uint8_t>(rgb >> 8));
      out.push_back(static_cast<std::uint8_t>(rgb >> 16));
    }
    for (; written < stride; ++written)
      out.push_back(0);
  }
  return out;
}

}  // namespace ravo
