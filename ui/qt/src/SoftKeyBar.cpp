// SPDX-License-Identifier: Apache-2.0
#include "SoftKeyBar.h"

#include <QMenu>
#include <QPoint>
#include <QSize>

#include "QtConvert.h"
#include "app/Canvas.h"
#include "app/Profile.h"

namespace ravo {
namespace {

// Focus gets a yellow border so the key reached by Tab is visible; disabled keys keep white text.
const char kBarStyle[] =
    "QWidget#softkeys { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a4a64, "
    "stop:1 #1b2434); }"
    "QPushButton { color: white; background: transparent; border: none; font-weight: bold; }"
    "QPushButton:pressed { background: #54688c; }"
    "QPushButton:focus { background: #54688c; border: 2px solid #ffd24a; }"
    "QPushButton:disabled { color: white; }";

}  // namespace

SoftKeyBar::SoftKeyBar(QWidget* parent, Size screen, const TextTable& texts)
    : QWidget(parent), screen_(screen), texts_(texts) {
  setObjectName("softkeys");
  // A plain QWidget paints its style-sheet background, here the gradient, only with this
  // attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(kBarStyle);
  const int h = SoftKeyBarHeight(screen);
  setGeometry(0, screen.height - h, screen.width, h);
  left_ = new QPushButton(this);
  right_ = new QPushButton(this);
  // The label font is 11/20 of the bar height: a 40-pixel bar gives 22-pixel text.
  const QFont font = SystemFont(h * 11 / 20, kFontWeightBold);
  left_->setFont(font);
  right_->setFont(font);
  left_->setGeometry(0, 0, screen.width / 2, h);
  // The right key takes the remainder, so odd widths are covered: 241 gives 120 and 121.
  right_->setGeometry(screen.width / 2, 0, screen.width - screen.width / 2, h);
  // Both keys stay out of Tab until SetKeyboardReachable.
  left_->setFocusPolicy(Qt::NoFocus);
  right_->setFocusPolicy(Qt::NoFocus);
  left_->hide();
  right_->hide();
}

void SoftKeyBar::Set(const MenuResource& menu, const std::function<void(int)>& command) {
  Configure(left_, menu.left, command);
  // Without a right entry the right key stays hidden.
  if (menu.right)
    Configure(right_, *menu.right, command);
}

void SoftKeyBar::SetOkOnly(const std::function<void()>& ok) {
  right_->setText(ToQ(texts_.Get(TextId::kOk)));
  right_->setAccessibleName(right_->text());
  right_->show();
  QObject::connect(right_, &QPushButton::clicked, right_, ok);
}

void SoftKeyBar::SetKeyboardReachable() {
  left_->setFocusPolicy(Qt::TabFocus);
  right_->setFocusPolicy(Qt::TabFocus);
}

std::vector<QPushButton*> SoftKeyBar::Keys() const {
  std::vector<QPushButton*> keys;
  for (QPushButton* key : {left_, right_}) {
    // isHidden, not isVisible: ArrangeKeyboard asks before the screen widget is shown, when no key
    // is visible yet.
    if (!key->isHidden())
      keys.push_back(key);
  }
  return keys;
}

void SoftKeyBar::PressLeft() {
  // A hidden key, or one on a covered screen, ignores F1 and F2.
  if (left_->isVisible())
    left_->click();
}

void SoftKeyBar::PressRight() {
  if (right_->isVisible())
    right_->click();
}

void SoftKeyBar::Configure(QPushButton* button, const SoftKey& key,
                           const std::function<void(int)>& command) {
  button->setText(ToQ(texts_.Get(key.label)));
  button->setAccessibleName(button->text());
  button->show();
  if (!key.popup.empty()) {
    auto* menu = new QMenu(button);
    menu->setFont(SystemFont(Scaled(screen_, 13), 400));
    for (const MenuEntry& entry : key.popup) {
      // A popup entry with command 0 is a separator.
      if (entry.command == 0) {
        menu->addSeparator();
        continue;
      }
      const int id = entry.command;
      // The command and id are copied into the action, so it outlives the caller's reference.
      menu->addAction(ToQ(texts_.Get(entry.label)), [command, id] { command(id); });
    }
    QObject::connect(button, &QPushButton::clicked, button, [button, menu] {
      const QSize size = menu->sizeHint();
      // The popup opens above the key with its right edge aligned to the key's right edge.
      menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), -size.height())));
    });
  } else if (key.command != 0) {
    const int id = key.command;
    QObject::connect(button, &QPushButton::clicked, button, [command, id] { command(id); });
  }
}

}  // namespace ravo
