// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/Bitmap.h"
#include "app/TextIds.h"

namespace ravo {

// Bitmap resources: title strips, unused wide strips and the intro pictures, drawn by the program
// itself (see Resources.cpp) at their fixed sizes.
inline constexpr int kBitmapTitlePortrait = 183;   // 240 x 25
inline constexpr int kBitmapTitleLandscape = 186;  // 320 x 25
inline constexpr int kBitmapStripWide = 187;       // 400 x 45
inline constexpr int kBitmapStripLarge = 188;      // 640 x 55
inline constexpr int kBitmapIntroSmall = 191;      // 240 x 240
inline constexpr int kBitmapIntroLarge = 195;      // 280 x 280

// Nothing for an unknown id (the screen then leaves the area white).
std::optional<Bitmap> LoadBitmapResource(int id);
std::optional<Size> BitmapResourceSize(int id);

// The program's icon, side x side: the intro picture's disc and key without the words, the key
// centred. Outside the disc (centred, radius kIconDiscRadius times the side) it is white, for the
// front end to make transparent.
inline constexpr double kIconDiscRadius = 0.46;
Bitmap IconPicture(int side);

// One entry of a soft-key popup; command 0 is a separator, whose label means nothing.
struct MenuEntry {
  int command = 0;
  TextId label = TextId::kCount;
};

// A soft key runs its command, or opens its popup when it has one. Labels are ids: a front end
// shows them in the user's language.
struct SoftKey {
  TextId label = TextId::kCount;
  int command = 0;
  std::vector<MenuEntry> popup;
};

struct MenuResource {
  int id = 0;
  SoftKey left;
  std::optional<SoftKey> right;
};

inline constexpr int kMenuFrame = 128;
inline constexpr int kMenuRegPin = 163;
inline constexpr int kMenuChkPin = 165;
inline constexpr int kMenuModPin = 166;
inline constexpr int kMenuCpList = 176;
inline constexpr int kMenuOtpView = 189;
inline constexpr int kMenuOtpList = 199;

const MenuResource* FindMenu(int id);

}  // namespace ravo
