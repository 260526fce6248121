// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QStringList>
#include <QWidget>

#include "app/Geometry.h"
#include "app/Screen.h"

namespace ravo {

// The drawing area of a screen; its controls are its children. What the screen paints as text
// (prompts, the password, the countdown) is its accessible description, one text a line, so that
// a screen reader reads what is drawn.
class ClientArea : public QWidget {
 public:
  ClientArea(QWidget* parent, Screen& screen, Size size);

  const QStringList& PaintedTexts() const { return texts_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Describe(const QStringList& texts);

  Screen& screen_;
  QStringList texts_;
};

}  // namespace ravo
