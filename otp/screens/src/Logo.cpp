// SPDX-License-Identifier: Apache-2.0
#include "otp/Logo.h"

#include "issue/KeyExchange.h"
#include "platform/Codepage.h"

namespace ravo {

std::optional<std::string> LogoPath(const AppPaths& paths, std::u16string_view serviceCode) {
  const std::string narrow = Cp949FromWide(serviceCode);
  // Codes come from the store, which only ever receives valid ones; a damaged record must still
  // not lead the reader out of the icon folder.
  if (!IsValidServiceCode(narrow))
    return std::nullopt;
  return paths.IconDirectory() + "/" + narrow + ".bmp";
}

std::optional<Bitmap> LoadLogo(FileSystem& files, const AppPaths& paths,
                               std::u16string_view serviceCode) {
  const std::optional<std::string> path = LogoPath(paths, serviceCode);
  if (!path)
    return std::nullopt;
  // The read is capped at kMaxLogoBytes, so an oversized file yields no bytes, and the result is
  // no logo, just as for a missing file.
  const std::optional<Bytes> bytes = files.ReadFile(*path, kMaxLogoBytes);
  if (!bytes)
    return std::nullopt;
  std::optional<Bitmap> bitmap = DecodeBmp(*bytes);
  // A bitmap that decodes but has no pixels counts as no logo, so callers never scale or draw an
  // empty picture.
  if (!bitmap || bitmap->Empty())
    return std::nullopt;
  return bitmap;
}

Bitmap ScaleBitmap(const Bitmap& bitmap, int width, int height) {
  Bitmap out(width, height, 0);
  // An empty source gives a black canvas of the requested size instead of dividing by its zero
  // dimensions.
  if (bitmap.Empty())
    return out;
  for (int y = 0; y < height; ++y) {
    // Nearest-pixel mapping: source row = y * source height / target height, computed in 64 bits
    // so the product can't overflow. For example, scaling 90 rows to 45 maps y = 44 to row 88.
    // Because y stays below the target height, the row stays below the source height.
    const int sy = static_cast<int>(static_cast<long long>(y) * bitmap.height / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * bitmap.width / width);
      out.Set(x, y, bitmap.At(sx, sy));
    }
  }
  return out;
}

Bitmap LogoCache::Get(std::u16string_view serviceCode) {
  const std::optional<std::string> path = LogoPath(paths_, serviceCode);
  if (!path)
    return Bitmap(side_, side_, 0x000000);
  // The file's modify time is the change key. A missing file gives no time, and two missing
  // results compare equal, so a missing logo is not looked for again until the file appears.
  const std::optional<FileStatus> status = files_.Status(*path);
  std::optional<std::int64_t> modifyTime;
  if (status)
    modifyTime = status->modifyTime;
  const auto it = entries_.find(*path);
  if (it != entries_.end() && it->second.modifyTime == modifyTime)
    return it->second.picture;
  // Status already found no file, so the read is skipped and the entry stores a blank picture.
  const std::optional<Bitmap> logo = status ? LoadLogo(files_, paths_, serviceCode) : std::nullopt;
  Entry entry{modifyTime, logo ? ScaleBitmap(*logo, side_, side_) : Bitmap(side_, side_, 0x000000)};
  // The picture is copied out before the entry is moved into the map.
  Bitmap picture = entry.picture;
  entries_.insert_or_assign(*path, std::move(entry));
  return picture;
}

void LogoCache::Forget(std::u16string_view serviceCode) {
  if (const std::optional<std::string> path = LogoPath(paths_, serviceCode))
    entries_.erase(*path);
}

}  // namespace ravo
