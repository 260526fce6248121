// SPDX-License-Identifier: Apache-2.0
#include "QtScreen.h"

#include <QApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "QtConvert.h"
#include "app/Profile.h"
#include "app/Resources.h"

namespace ravo {

QtScreen::QtScreen(HandsetWindow& window, Screen& screen, Size size)
    : screen_(screen), texts_(window.Texts()), size_(size) {
  widget_ = new QWidget(&window);
  widget_->setObjectName(QString::fromStdString(screen.ClassName()));
  widget_->setAccessibleName(ToQ(screen.Caption()));
  widget_->setGeometry(0, 0, size.width, size.height);
  widget_->setAutoFillBackground(true);
  const int bar = SoftKeyBarHeight(size);
  // The client area is the screen's height minus the soft-key bar's.
  area_ = new ClientArea(widget_, screen, Size{size.width, size.height - bar});
  bar_ = new SoftKeyBar(widget_, size, texts_);
  bar_->SetKeyboardReachable();
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), widget_);
  // The shortcut fires only while focus is inside this screen's widget, so a covered screen below
  // gets no Escape or Enter.
  esc->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(esc, &QShortcut::activated, widget_,
                   [this] { Deliver([&] { screen_.OnCancel(); }); });
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* ok = new QShortcut(QKeySequence(key), widget_);
    ok->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(ok, &QShortcut::activated, widget_, [this] { OkKey(); });
  }
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), widget_);
  // F1 and F2 press the left and right soft keys; SoftKeyBar ignores a press on a key that is not
  // visible.
  QObject::connect(f1, &QShortcut::activated, widget_, [this] { bar_->PressLeft(); });
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), widget_);
  QObject::connect(f2, &QShortcut::activated, widget_, [this] { bar_->PressRight(); });
}

QtScreen::~QtScreen() {
  // Timers are stopped first so none fires into a screen being destroyed. The widget is deleted
  // later because this may run inside one of its own event handlers.
  for (auto& [id, timer] : timers_)
    timer->stop();
  widget_->hide();
  widget_->deleteLater();
}

void QtScreen::Show() {
  // SetSoftKeys, called from the screen's OnInit before Show, sets hasSoftKeys_; without a menu
  // the screen gets a plain OK key.
  if (!hasSoftKeys_)
    bar_->SetOkOnly([this] { Deliver([&] { screen_.OnOk(); }); });
  // Runs after the soft keys are configured, since the tab chain takes only the keys shown.
  ArrangeKeyboard();
  widget_->show();
  widget_->raise();
  widget_->setFocus();
  if (QWidget* first = FirstFocus())
    first->setFocus(Qt::TabFocusReason);
}

void QtScreen::Cover() {
  lastFocus_ = widget_->focusWidget();
  widget_->hide();
}

void QtScreen::Uncover() {
  widget_->show();
  widget_->raise();
  // The remembered control may have been deleted (QPointer nulls it) or hidden meanwhile; then the
  // screen widget itself takes focus.
  if (lastFocus_ != nullptr && lastFocus_->isVisible())
    lastFocus_->setFocus(Qt::OtherFocusReason);
  else
    widget_->setFocus();
}

void QtScreen::CloseForLock() {
  // A result already given is kept. Setting one makes Deliver drop every later event.
  if (!result_)
    result_ = DialogResult::kCancel;
  for (auto& [id, timer] : timers_)
    timer->stop();
  if (loop_ != nullptr)
    loop_->quit();
}

void QtScreen::OkKey() {
  QWidget* focus = QApplication::focusWidget();
  // Enter on a visible button inside this screen, soft keys included, clicks it; otherwise OnOk
  // goes to the screen.
  if (auto* button = qobject_cast<QPushButton*>(focus);
      button != nullptr && widget_->isAncestorOf(button) && button->isVisible()) {
    button->click();
    return;
  }
  Deliver([&] { screen_.OnOk(); });
}

void QtScreen::ArrangeKeyboard() {
  std::vector<QWidget*> chain;
  for (QWidget* w : order_) {
    if (w->focusPolicy() != Qt::NoFocus)
      chain.push_back(w);
  }
  for (QWidget* key : bar_->Keys())
    chain.push_back(key);
  // Links each widget to the next; with fewer than two there is nothing to chain.
  for (std::size_t i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(chain[i - 1], chain[i]);
  // Fields have no label of their own: the screen's painted prompt says what goes in.
  const bool several = edits_.size() > 1;
  int n = 0;
  // edits_ is ordered by control id, so numbering follows ids rather than creation order: fields 3
  // and 7 become " 1" and " 2".
  for (auto& [id, edit] : edits_) {
    ++n;
    QString name = ToQ(texts_.Get(
        edit->echoMode() == QLineEdit::Password ? TextId::kNamePinField : TextId::kNameCodeField));
    if (several)
      name += QStringLiteral(" %1").arg(n);
    edit->setAccessibleName(name);
  }
}

DialogResult QtScreen::Wait() {
  // If the screen already ended, for example in OnInit, no loop is entered. Otherwise EndDialog or
  // CloseForLock quits it.
  if (!result_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  return result_.value_or(DialogResult::kCancel);
}

void QtScreen::SetSoftKeys(int menuId) {
  if (const MenuResource* menu = FindMenu(menuId)) {
    bar_->Set(*menu, [this](int command) { Deliver([&] { screen_.OnCommand(command); }); });
    hasSoftKeys_ = true;
  }
}

void QtScreen::SetTimer(int id, int millis) {
  // A new id inserts a null entry and gets one timer, created once; start() on a running timer
  // restarts it with the new interval.
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(widget_);
    QObject::connect(timer, &QTimer::timeout, widget_,
                     [this, id] { Deliver([&] { screen_.OnTimer(id); }); });
  }
  timer->start(millis);
}

void QtScreen::KillTimer(int id) {
  // An unknown id is ignored; a stopped timer stays in timers_ for SetTimer to reuse.
  if (const auto it = timers_.find(id); it != timers_.end())
    it->second->stop();
}

void QtScreen::Invalidate() {
  area_->update();
}

void QtScreen::InvalidateRect(const Rect& box) {
  area_->update(ToQRect(box));
}

void QtScreen::UpdateNow() {
  area_->repaint();
  for (auto& [id, bar] : progress_)
    bar->repaint();
}

void QtScreen::EndDialog(DialogResult result) {
  // The first result wins; later calls change nothing.
  if (result_)
    return;
  result_ = result;
  for (auto& [id, timer] : timers_)
    timer->stop();
  if (loop_ != nullptr)
    loop_->quit();
}

QWidget* QtScreen::FirstFocus() {
  // Uses the same rule as the tab chain: the first created control that can take focus.
  for (QWidget* w : order_) {
    if (w->focusPolicy() != Qt::NoFocus)
      return w;
  }
  return nullptr;
}

}  // namespace ravo
