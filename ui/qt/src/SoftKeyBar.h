// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/Geometry.h"
#include "app/Resources.h"
#include "app/TextTable.h"

namespace ravo {

// The soft-key bar: a left key and a right key, the right one possibly opening a popup.
class SoftKeyBar : public QWidget {
 public:
  SoftKeyBar(QWidget* parent, Size screen, const TextTable& texts);

  // command(0) means an inert key; the popup entries run their own commands.
  void Set(const MenuResource& menu, const std::function<void(int)>& command);
  // Screens without soft keys get the platform's OK key on the right.
  void SetOkOnly(const std::function<void()>& ok);

  void PressLeft();
  void PressRight();

  // A screen's soft keys take the keyboard focus with Tab (the frame's inert key does not).
  void SetKeyboardReachable();
  // The keys shown, left first.
  std::vector<QPushButton*> Keys() const;

 private:
  void Configure(QPushButton* button, const SoftKey& key, const std::function<void(int)>& command);

  Size screen_;
  const TextTable& texts_;
  QPushButton* left_;
  QPushButton* right_;
};

}  // namespace ravo
