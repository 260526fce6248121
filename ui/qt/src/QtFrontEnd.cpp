// SPDX-License-Identifier: Apache-2.0
#include "qtui/QtFrontEnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "ClipboardKeeper.h"
#include "HandsetWindow.h"
#include "IconImage.h"
#include "IdleWatch.h"
#include "QtCapture.h"
#include "QtConvert.h"
#include "QtScreen.h"
#include "app/Resources.h"

namespace ravo {

class QtApplicationHolder {
 public:
  QtApplicationHolder(int& argc, char** argv) : app(argc, argv) {}
  QApplication app;
};

QtFrontEnd::QtFrontEnd(Size screen, int& argc, char** argv, const TextTable& texts)
    : screen_(screen), texts_(texts), app_(std::make_unique<QtApplicationHolder>(argc, argv)) {
  // The handset's font, with the Korean faces this machine has standing in for it.
  QFont::insertSubstitutions(QString::fromUtf8(kFontFace),
                             {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic"),
                              QStringLiteral("Noto Sans CJK KR"), QStringLiteral("UnDotum"),
                              QStringLiteral("Baekmuk Gulim"), QStringLiteral("DejaVu Sans")});
  // The icon is drawn here too, so the window has it even where no desktop entry is installed.
  QApplication::setWindowIcon(WindowIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral(RAVO_APP_ID));
  window_ = std::make_unique<HandsetWindow>(screen, texts_);
  idle_ = std::make_unique<IdleWatch>([this] { Lock(); });
  clipboard_ = std::make_unique<ClipboardKeeper>();
}

QtFrontEnd::~QtFrontEnd() = default;

DialogResult QtFrontEnd::RunModal(Screen& screen) {
  ThrowIfLocked(false);
  QtScreen running(*window_, screen, screen_);
  if (!stack_.empty())
    stack_.back()->Cover();
  stack_.push_back(&running);
  screen.Attach(&running);
  struct Leave {
    QtFrontEnd& frontEnd;
    Screen& screen;
    ~Leave() {
      frontEnd.stack_.pop_back();
      screen.Attach(nullptr);
      if (!frontEnd.stack_.empty())
        frontEnd.stack_.back()->Uncover();
    }
  } leave{*this, screen};
  screen.OnInit();
  running.Show();
  DialogResult result = DialogResult::kCancel;
  if (!captureDir_.empty()) {
    QCoreApplication::processEvents();
    running.Widget()->repaint();
    SaveWindowPicture(*window_, captureDir_, screen.ClassName(), captured_);
    running.EndDialog(DialogResult::kCancel);
  } else {
    result = running.Wait();
  }
  ThrowIfLocked(true);
  return result;
}

void QtFrontEnd::Lock() {
  locking_ = true;
  idle_->Watch(0);
  for (QtScreen* s : stack_)
    s->CloseForLock();
  for (QMessageBox* box : boxes_)
    box->done(0);
}

void QtFrontEnd::ThrowIfLocked(bool screenEnding) {
  if (!locking_)
    return;
  // The screen on the bottom is the last to unwind; the flow that armed the lock catches it. A
  // box over it still has that screen to unwind.
  if (screenEnding && stack_.size() <= 1)
    locking_ = false;
  throw ScreensLocked{};
}

void QtFrontEnd::WatchIdle(int seconds) {
  if (seconds <= 0)
    locking_ = false;
  idle_->Watch(seconds);
}

bool QtFrontEnd::CopyToClipboard(std::u16string_view text, int clearAfterMillis) {
  clipboard_->Put(ToQ(text), clearAfterMillis);
  return true;
}

void QtFrontEnd::BeginBusy(std::u16string_view) {
  if (busy_++ == 0)
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtFrontEnd::EndBusy() {
  if (busy_ > 0 && --busy_ == 0)
    QApplication::restoreOverrideCursor();
}

void QtFrontEnd::EndProgram(int status) {
  // A password copied to the clipboard does not outlive the program.
  clipboard_->TakeBack();
  // At once, without closing the windows: Qt's own teardown is not run from inside its loops.
  std::fflush(nullptr);
  std::_Exit(status);
}

bool QtFrontEnd::CreateCommandBar(int, int menuId) {
  const MenuResource* menu = FindMenu(menuId);
  if (menu == nullptr)
    return false;
  frameMenu_ = menuId;
  // The frame's single item is inert.
  window_->Bar()->Set(*menu, [](int) {});
  return true;
}

int QtFrontEnd::RunApplication(MainFrameWindow& frame, MainViewWindow& view) {
  if (frame.OnCreate(*this) != 0)
    return 1;
  window_->SetView(&view);
  window_->SetMinimizeHandler([&view] {
    try {
      view.OnMinimized();
    } catch (const ScreensLocked&) {
      // The quit prompt was open when the token locked; the screens unwind on their own.
    }
  });
  window_->show();
  QTimer::singleShot(0, window_.get(), [&view] { view.OnInitialUpdate(); });
  return QApplication::exec();
}

}  // namespace ravo
