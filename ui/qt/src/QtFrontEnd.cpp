#include "qtui/QtFrontEnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "HandsetWindow.h"
#include "IconImage.h"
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

QtFrontEnd::QtFrontEnd(Size screen, int& argc, char** argv)
    : screen_(screen), app_(std::make_unique<QtApplicationHolder>(argc, argv)) {
  // The handset's font, with the Korean faces this machine has standing in for it.
  QFont::insertSubstitutions(QString::fromUtf8(kFontFace),
                             {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic"),
                              QStringLiteral("Noto Sans CJK KR"), QStringLiteral("UnDotum"),
                              QStringLiteral("Baekmuk Gulim"), QStringLiteral("DejaVu Sans")});
  // The icon is drawn here too, so the window has it even where no desktop entry is installed.
  QApplication::setWindowIcon(WindowIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral(RAVO_APP_ID));
  window_ = std::make_unique<HandsetWindow>(screen);
}

QtFrontEnd::~QtFrontEnd() = default;

DialogResult QtFrontEnd::RunModal(Screen& screen) {
  QtScreen running(*window_, screen, screen_);
  stack_.push_back(&running);
  screen.Attach(&running);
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
  stack_.pop_back();
  screen.Attach(nullptr);
  return result;
}

void QtFrontEnd::EndProgram(int status) {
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
  window_->SetMinimizeHandler([&view] { view.OnMinimized(); });
  window_->show();
  QTimer::singleShot(0, window_.get(), [&view] { view.OnInitialUpdate(); });
  return QApplication::exec();
}

}  // namespace ravo
