// SPDX-License-Identifier: Apache-2.0
#include "HandsetWindow.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include "QtPaint.h"
#include "app/Profile.h"

namespace ravo {

// The window is fixed at the screen size. Autofill with a white palette makes any part the view
// does not paint show white.
HandsetWindow::HandsetWindow(Size screen, const TextTable& texts) : screen_(screen), texts_(texts) {
  setWindowTitle(QStringLiteral("RAVO"));
  setFixedSize(screen.width, screen.height);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

SoftKeyBar* HandsetWindow::Bar() {
  // The bar is made on first use and parented to the window, so Qt deletes it together with the
  // window.
  if (bar_ == nullptr)
    bar_ = new SoftKeyBar(this, screen_, texts_);
  return bar_;
}

void HandsetWindow::paintEvent(QPaintEvent*) {
  // Until SetView is called, only the white background shows.
  if (view_ == nullptr)
    return;
  QPainter painter(this);
  // The view draws into the window's height minus the soft-key bar, so it never paints under the
  // bar.
  QtPaintTarget target(painter, Size{width(), height() - SoftKeyBarHeight(screen_)});
  view_->OnPaint(target);
}

void HandsetWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimized runs from a zero-time timer so that it acts after Qt has finished applying the state
  // change.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    // Back to the foreground first, so the prompt is seen.
    QTimer::singleShot(0, this, [this] { Minimized(); });
  }
}

void HandsetWindow::closeEvent(QCloseEvent* event) {
  // The close is refused. It takes the same path as minimising, and onMinimize_ decides what
  // follows.
  event->ignore();
  QTimer::singleShot(0, this, [this] { Minimized(); });
}

void HandsetWindow::Minimized() {
  showNormal();
  raise();
  activateWindow();
  // With no handler set, the window only comes back to the front.
  if (onMinimize_)
    onMinimize_();
}

}  // namespace ravo
