// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/Bitmap.h"
#include "app/Geometry.h"

namespace ravo {

// Format flags of DrawTextBox, the handset's values.
inline constexpr unsigned kTextTopLeft = 0x0;  // lines broken only at "\n"
inline constexpr unsigned kTextCenter = 0x1;   // each line centred horizontally

// How a text takes part in the terminal rendering: a ticking text (the countdown) changes every
// second and is not worth a new printout of the whole screen.
enum class TextRole { kStatic, kTicking };

inline constexpr int kFontWeightBold = 700;

// A drawing surface: the window itself or an off-screen buffer.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual Size ClientSize() const = 0;
  virtual void FillRect(const Rect& box, Color color) = 0;
  // The system's one font face at `height` pixels and `weight`, clipped to the box.
  virtual void DrawText(int height, Color color, int weight, const Rect& box, unsigned format,
                        std::u16string_view text, TextRole role) = 0;
  // Copies the whole bitmap stretched to width x height at (x, y).
  virtual void StretchBitmap(const Bitmap& bitmap, int x, int y, int width, int height) = 0;
};

// An off-screen image compatible with a window.
class OffscreenBuffer {
 public:
  virtual ~OffscreenBuffer() = default;
  virtual Surface& Draw() = 0;
};

// The window being painted, as one paint cycle sees it.
class PaintTarget {
 public:
  virtual ~PaintTarget() = default;
  virtual Size ClientSize() const = 0;
  virtual std::unique_ptr<OffscreenBuffer> CreateCompatibleBuffer(Size size) = 0;
  // One plain copy of the whole buffer to the window at (0, 0).
  virtual void CopyToWindow(OffscreenBuffer& buffer) = 0;
};

// What a self-drawn screen keeps between paints: the off-screen image and its title picture,
// both made at the first paint and reused after.
struct PaintCache {
  std::unique_ptr<OffscreenBuffer> offscreen;
  std::optional<Bitmap> title;
  bool titleLoaded = false;
  int buffersCreated = 0;
};

// The flicker-free paint of every self-drawn screen: white background, the screen's own drawing
// on the off-screen surface, then one copy to the window.
void BufferedPaint(PaintTarget& target, PaintCache& cache,
                   const std::function<void(Surface&)>& drawStep);

void DrawTextBox(Surface& surface, int fontHeight, Color color, int weight, const Rect& box,
                 unsigned format, std::u16string_view text, TextRole role = TextRole::kStatic);

// Draws at (rect.left, rect.top) with width rect.right and height rect.bottom: title rectangles
// all start at (0, 0), so their right and bottom are their size. Nothing without a bitmap.
void DrawStretchedBitmap(Surface& surface, const Rect& rect, const Bitmap* bitmap);

// Loads the title picture once into the cache and draws it into the title box.
void DrawTitle(Surface& surface, PaintCache& cache, int bitmapId, const Rect& titleBox);

}  // namespace ravo
