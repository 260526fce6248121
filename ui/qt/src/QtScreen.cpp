#include "QtScreen.h"

#include <QKeySequence>
#include <QShortcut>

#include "QtConvert.h"
#include "app/Profile.h"
#include "app/Resources.h"

namespace ravo {

QtScreen::QtScreen(HandsetWindow& window, Screen& screen, Size size)
    : screen_(screen), size_(size) {
  widget_ = new QWidget(&window);
  widget_->setGeometry(0, 0, size.width, size.height);
  widget_->setAutoFillBackground(true);
  const int bar = SoftKeyBarHeight(size);
  area_ = new ClientArea(widget_, screen, Size{size.width, size.height - bar});
  bar_ = new SoftKeyBar(widget_, size);
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), widget_);
  esc->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(esc, &QShortcut::activated, widget_,
                   [this] { Deliver([&] { screen_.OnCancel(); }); });
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* ok = new QShortcut(QKeySequence(key), widget_);
    ok->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(ok, &QShortcut::activated, widget_,
                     [this] { Deliver([&] { screen_.OnOk(); }); });
  }
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), widget_);
  QObject::connect(f1, &QShortcut::activated, widget_, [this] { bar_->PressLeft(); });
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), widget_);
  QObject::connect(f2, &QShortcut::activated, widget_, [this] { bar_->PressRight(); });
}

QtScreen::~QtScreen() {
  for (auto& [id, timer] : timers_)
    timer->stop();
  widget_->hide();
  widget_->deleteLater();
}

void QtScreen::Show() {
  if (!hasSoftKeys_)
    bar_->SetOkOnly([this] { Deliver([&] { screen_.OnOk(); }); });
  widget_->show();
  widget_->raise();
  widget_->setFocus();
  if (QWidget* first = FirstFocus())
    first->setFocus();
}

DialogResult QtScreen::Wait() {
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
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(widget_);
    QObject::connect(timer, &QTimer::timeout, widget_,
                     [this, id] { Deliver([&] { screen_.OnTimer(id); }); });
  }
  timer->start(millis);
}

void QtScreen::KillTimer(int id) {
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
  if (result_)
    return;
  result_ = result;
  for (auto& [id, timer] : timers_)
    timer->stop();
  if (loop_ != nullptr)
    loop_->quit();
}

QWidget* QtScreen::FirstFocus() {
  for (QWidget* w : order_) {
    if (w->focusPolicy() != Qt::NoFocus)
      return w;
  }
  return nullptr;
}

}  // namespace ravo
