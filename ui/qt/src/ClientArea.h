#pragma once

#include <QWidget>

#include "app/Geometry.h"
#include "app/Screen.h"

namespace ravo {

// The drawing area of a screen; its controls are its children.
class ClientArea : public QWidget {
 public:
  ClientArea(QWidget* parent, Screen& screen, Size size);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Screen& screen_;
};

}  // namespace ravo
