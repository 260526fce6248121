// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QPainter>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/Canvas.h"
#include "app/Geometry.h"

namespace ravo {

// Where a screen paints in a widget: offscreen images drawn by the handset's text rules at the
// widget's device pixel ratio (sharp on a HiDPI screen), then copied onto the widget. With
// `texts`, the texts drawn are handed back there, in drawing order, for assistive technology.
class QtPaintTarget : public PaintTarget {
 public:
  QtPaintTarget(QPainter& window, Size client, QStringList* texts = nullptr)
      : window_(window), client_(client), texts_(texts) {}

  Size ClientSize() const override { return client_; }
  std::unique_ptr<OffscreenBuffer> CreateCompatibleBuffer(Size size) override;
  void CopyToWindow(OffscreenBuffer& buffer) override;

 private:
  QPainter& window_;
  Size client_;
  QStringList* texts_;
};

}  // namespace ravo
