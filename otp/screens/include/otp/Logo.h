#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace ravo
