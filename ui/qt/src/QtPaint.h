#pragma once

#include <QPainter>
#include <memory>

#include "app/Canvas.h"
#include "app/Geometry.h"

namespace ravo {

// Where a screen paints in a widget: offscreen images drawn by the handset's text rules, then
// copied onto the widget.
class QtPaintTarget : public PaintTarget {
 public:
  QtPaintTarget(QPainter& window, Size client) : window_(window), client_(client) {}

  Size ClientSize() const override { return client_; }
  std::unique_ptr<OffscreenBuffer> CreateCompatibleBuffer(Size size) override;
  void CopyToWindow(OffscreenBuffer& buffer) override;

 private:
  QPainter& window_;
  Size client_;
};

}  // namespace ravo
