// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/Bitmap.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace ravo {

// Logos are small pictures; anything larger is not read.
inline constexpr std::size_t kMaxLogoBytes = 1u << 20;

// <IconDirectory>/<code>.bmp, or nothing for a code that could name a file outside the folder.
std::optional<std::string> LogoPath(const AppPaths& paths, std::u16string_view serviceCode);

// The service's logo, or nothing when it is missing, too large or not a bitmap.
std::optional<Bitmap> LoadLogo(FileSystem& files, const AppPaths& paths,
                               std::u16string_view serviceCode);

// A copy of `bitmap` at width x height (nearest pixel).
Bitmap ScaleBitmap(const Bitmap& bitmap, int width, int height);

// Logos as a list shows them: read, decoded and scaled only when first asked for, then kept by
// file while its status stays the same, so that filling the list again reads nothing unchanged.
class LogoCache {
 public:
  LogoCache(FileSystem& files, const AppPaths& paths, int side)
      : files_(files), paths_(paths), side_(side) {}

  // The logo at side x side; blank (black, which lists show as transparent) when it is missing
  // or cannot be read, so that every item keeps a picture of its own.
  Bitmap Get(std::u16string_view serviceCode);
  // The next Get for the code reads the file again (its logo was just written).
  void Forget(std::u16string_view serviceCode);

 private:
  struct Entry {
    std::optional<std::int64_t> modifyTime;  // nothing: the file was missing
    Bitmap picture;
  };

  FileSystem& files_;
  AppPaths paths_;
  int side_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ravo
