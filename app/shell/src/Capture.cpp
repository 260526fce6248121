// SPDX-License-Identifier: Apache-2.0
#include "app/Capture.h"

namespace ravo {
namespace {

// Records each drawing call instead of setting pixels.
class CaptureSurface : public Surface {
 public:
  explicit CaptureSurface(Size size) : size_(size) {}

  Size ClientSize() const override { return size_; }

  // Only a fill covering the whole surface clears the record, so each buffered paint, which begins
  // with such a fill, holds just its own drawing; smaller fills and every colour are ignored.
  void FillRect(const Rect& box, Color) override {
    // A fill over the whole surface starts a new picture.
    if (box.left <= 0 && box.top <= 0 && box.right >= size_.width && box.bottom >= size_.height) {
      texts.clear();
      bitmaps.clear();
    }
  }

  void DrawText(int height, Color color, int weight, const Rect& box, unsigned format,
                std::u16string_view text, TextRole role) override {
    // The text is copied, since the view need not outlive the call.
    texts.push_back(DrawnText{height, color, weight, box, format, std::u16string(text), role});
  }

  void StretchBitmap(const Bitmap& bitmap, int x, int y, int width, int height) override {
    // Both the target size and the bitmap's own size are kept, so a stretch can be seen.
    bitmaps.push_back(DrawnBitmap{x, y, width, height, bitmap.width, bitmap.height});
  }

  std::vector<DrawnText> texts;
  std::vector<DrawnBitmap> bitmaps;

 private:
  Size size_;
};

class CaptureBuffer : public OffscreenBuffer {
 public:
  explicit CaptureBuffer(Size size) : surface(size) {}
  Surface& Draw() override { return surface; }
  CaptureSurface surface;
};

}  // namespace

std::unique_ptr<OffscreenBuffer> CapturePaintTarget::CreateCompatibleBuffer(Size size) {
  return std::make_unique<CaptureBuffer>(size);
}

void CapturePaintTarget::CopyToWindow(OffscreenBuffer& buffer) {
  // Buffers here are always the capture's own.
  auto& capture = static_cast<CaptureBuffer&>(buffer);
  // These are copies: drawing into the buffer afterwards changes nothing here until the next copy,
  // which also counts in copies_.
  texts_ = capture.surface.texts;
  bitmaps_ = capture.surface.bitmaps;
  ++copies_;
}

}  // namespace ravo
