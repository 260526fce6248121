// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>
#include <functional>
#include <utility>

#include "SoftKeyBar.h"
#include "app/FrontEnd.h"
#include "app/Geometry.h"

namespace ravo {

// The main window: the view with the frame's command bar, and the modal screens on top of it.
class HandsetWindow : public QWidget {
 public:
  HandsetWindow(Size screen, const TextTable& texts);
  const TextTable& Texts() const { return texts_; }

  void SetView(MainViewWindow* view) { view_ = view; }
  void SetMinimizeHandler(std::function<void()> handler) { onMinimize_ = std::move(handler); }
  SoftKeyBar* Bar();

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;
  // The close button minimises, which asks whether to quit.
  void closeEvent(QCloseEvent* event) override;

 private:
  void Minimized();

  Size screen_;
  const TextTable& texts_;
  MainViewWindow* view_ = nullptr;
  SoftKeyBar* bar_ = nullptr;
  std::function<void()> onMinimize_;
};

}  // namespace ravo
