// SPDX-License-Identifier: Apache-2.0
#include "QtPaint.h"

#include <QImage>
#include <algorithm>
#include <optional>

#include "QtConvert.h"

namespace ravo {
namespace {

// Drawing on a QImage with the handset's text and bitmap rules.
class QtSurface : public Surface {
 public:
  QtSurface(QPainter& painter, Size size, QStringList& texts)
      : painter_(painter), size_(size), texts_(texts) {}

  Size ClientSize() const override { return size_; }

  void FillRect(const Rect& box, Color color) override {
    painter_.fillRect(ToQRect(box), QColor(color.red, color.green, color.blue));
  }

  void DrawText(int height, Color color, int weight, const Rect& box, unsigned format,
                std::u16string_view text, TextRole) override {
    texts_.push_back(ToQ(text));
    painter_.setFont(SystemFont(height, weight));
    painter_.setPen(QColor(color.red, color.green, color.blue));
    const int align = Qt::AlignTop | ((format & kTextCenter) ? Qt::AlignHCenter : Qt::AlignLeft);
    // Lines break only at "\n" and follow each other at the font's height, as on the handset,
    // whose layouts give a two-line text a box twice the font's height (this machine's fonts
    // would space them wider); what does not fit the box is clipped.
    int top = box.top;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find(u'\n', start), text.size());
      if (top >= box.bottom)
        break;
      painter_.drawText(QRect(box.left, top, box.Width(), box.bottom - top), align,
                        ToQ(text.substr(start, end - start)));
      top += height;
      start = end + 1;
    }
  }

  void StretchBitmap(const Bitmap& bitmap, int x, int y, int width, int height) override {
    painter_.drawImage(QRect(x, y, width, height), ToImage(bitmap, false));
  }

 private:
  QPainter& painter_;
  Size size_;
  QStringList& texts_;
};

class QtBuffer : public OffscreenBuffer {
 public:
  // The image has the device's pixels; the screens draw in the handset's logical pixels on it.
  QtBuffer(Size size, qreal ratio)
      : image_(std::max(1, static_cast<int>(size.width * ratio)),
               std::max(1, static_cast<int>(size.height * ratio)), QImage::Format_RGB32),
        size_(size) {
    image_.setDevicePixelRatio(ratio);
  }

  Surface& Draw() override {
    if (!painter_.isActive()) {
      painter_.begin(&image_);
      painter_.setRenderHint(QPainter::TextAntialiasing);
    }
    texts_.clear();
    surface_.emplace(painter_, size_, texts_);
    return *surface_;
  }

  const QStringList& Texts() const { return texts_; }

  const QImage& Finish() {
    if (painter_.isActive())
      painter_.end();
    return image_;
  }

 private:
  QImage image_;
  Size size_;
  QPainter painter_;
  QStringList texts_;
  std::optional<QtSurface> surface_;
};

}  // namespace

std::unique_ptr<OffscreenBuffer> QtPaintTarget::CreateCompatibleBuffer(Size size) {
  const QPaintDevice* device = window_.device();
  return std::make_unique<QtBuffer>(size, device != nullptr ? device->devicePixelRatioF() : 1.0);
}

void QtPaintTarget::CopyToWindow(OffscreenBuffer& buffer) {
  auto& qt = static_cast<QtBuffer&>(buffer);
  if (texts_ != nullptr)
    *texts_ = qt.Texts();
  window_.drawImage(QPointF(0, 0), qt.Finish());
}

}  // namespace ravo
