// SPDX-License-Identifier: Apache-2.0
#include "ClientArea.h"

#include <QMouseEvent>
#include <QPainter>

#include "QtConvert.h"
#include "QtPaint.h"
#include "app/Canvas.h"

namespace ravo {

// Placed at the parent's origin with the screen's full size.
ClientArea::ClientArea(QWidget* parent, Screen& screen, Size size)
    : QWidget(parent), screen_(screen) {
  setGeometry(0, 0, size.width, size.height);
  // Qt no longer erases the background first, so each paint must cover the whole area. The
  // template branch does this with its white fill; the self-drawn branch leaves it to the screen's
  // OnPaint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(ToQ(screen.Caption()));
}

void ClientArea::Describe(const QStringList& texts) {
  // Unchanged texts send nothing on, so a repaint that draws the same words does not make a screen
  // reader repeat them.
  if (texts == texts_)
    return;
  texts_ = texts;
  // Sends the change on to assistive technology.
  setAccessibleDescription(texts_.join(QLatin1Char('\n')));
}

void ClientArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (screen_.SelfDrawn()) {
    QStringList texts;
    // The target records every text the screen draws into texts. Describe then turns these into
    // the description.
    QtPaintTarget target(painter, Size{width(), height()}, &texts);
    screen_.OnPaint(target);
    Describe(texts);
    return;
  }
  // A template dialog: white with its caption at the top.
  painter.fillRect(rect(), Qt::white);
  const Size screen{width(), height()};
  // The caption strip is 26 units high, scaled to the screen size. The caption font is scaled the
  // same way.
  const int strip = Scaled(screen, 26);
  painter.fillRect(QRect(0, 0, width(), strip), QColor(0x12, 0x30, 0x6B));
  painter.setPen(Qt::white);
  painter.setFont(SystemFont(Scaled(screen, 14), kFontWeightBold));
  // The caption is inset 8 pixels from both sides and centred vertically in the strip.
  painter.drawText(QRect(8, 0, width() - 16, strip), Qt::AlignVCenter | Qt::AlignLeft,
                   ToQ(screen_.Caption()));
}

void ClientArea::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first. Only the left button counts as a tap.
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton)
    screen_.OnTap();
}

}  // namespace ravo
