// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Canvas.h"

namespace ravo {

// One DrawText call as it was made.
struct DrawnText {
  int fontHeight = 0;
  Color color;
  int weight = 0;
  Rect box;
  unsigned format = 0;
  std::u16string text;
  TextRole role = TextRole::kStatic;
};

struct DrawnBitmap {
  int x = 0, y = 0, width = 0, height = 0;
  int bitmapWidth = 0, bitmapHeight = 0;
};

// A paint target that keeps what a screen draws instead of pixels: the terminal prints its texts
// and tests look at them.
class CapturePaintTarget : public PaintTarget {
 public:
  explicit CapturePaintTarget(Size client) : client_(client) {}

  Size ClientSize() const override { return client_; }
  std::unique_ptr<OffscreenBuffer> CreateCompatibleBuffer(Size size) override;
  void CopyToWindow(OffscreenBuffer& buffer) override;

  // What the last copy to the window showed, in drawing order.
  const std::vector<DrawnText>& Texts() const { return texts_; }
  const std::vector<DrawnBitmap>& Bitmaps() const { return bitmaps_; }
  int Copies() const { return copies_; }

 private:
  Size client_;
  std::vector<DrawnText> texts_;
  std::vector<DrawnBitmap> bitmaps_;
  int copies_ = 0;
};

}  // namespace ravo
