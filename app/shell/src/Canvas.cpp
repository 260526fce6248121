// SPDX-License-Identifier: Apache-2.0
#include "app/Canvas.h"

#include "app/Resources.h"

namespace ravo {

// Each paint fills the buffer white, runs the screen's drawing and copies once; the buffer is made
// only at the first paint, counted in buffersCreated.
void BufferedPaint(PaintTarget& target, PaintCache& cache,
                   const std::function<void(Surface&)>& drawStep) {
  const Size client = target.ClientSize();
  // The buffer keeps the size of the first paint; screens here never change size.
  if (!cache.offscreen) {
    cache.offscreen = target.CreateCompatibleBuffer(client);
    ++cache.buffersCreated;
  }
  Surface& surface = cache.offscreen->Draw();
  surface.FillRect(Rect{0, 0, client.width, client.height}, kWhite);
  drawStep(surface);
  target.CopyToWindow(*cache.offscreen);
}

void DrawTextBox(Surface& surface, int fontHeight, Color color, int weight, const Rect& box,
                 unsigned format, std::u16string_view text, TextRole role) {
  surface.DrawText(fontHeight, color, weight, box, format, text, role);
}

// Right and bottom are passed as width and height: a title box {0, 0, 320, 25} draws 320 x 25 at
// (0, 0). An empty bitmap draws nothing.
void DrawStretchedBitmap(Surface& surface, const Rect& rect, const Bitmap* bitmap) {
  if (bitmap == nullptr || bitmap->Empty())
    return;
  surface.StretchBitmap(*bitmap, rect.left, rect.top, rect.right, rect.bottom);
}

void DrawTitle(Surface& surface, PaintCache& cache, int bitmapId, const Rect& titleBox) {
  if (!cache.titleLoaded) {
    // Only the low 16 bits of the id are used. The flag is set even when the load fails, so a
    // missing resource is not retried and its area stays white.
    cache.title = LoadBitmapResource(bitmapId & 0xFFFF);
    cache.titleLoaded = true;
  }
  DrawStretchedBitmap(surface, titleBox, cache.title ? &*cache.title : nullptr);
}

}  // namespace ravo
