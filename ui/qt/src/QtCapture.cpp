// SPDX-License-Identifier: Apache-2.0
#include "QtCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QString>

#include "HandsetWindow.h"
#include "qtui/QtFrontEnd.h"

namespace ravo {

// The path is built by plain joining, for example "out" and "Pin" give "out/Pin.png". The path is
// added to captured only when the save succeeded.
bool SaveWindowPicture(QWidget& window, const std::string& directory, const std::string& name,
                       std::vector<std::string>& captured) {
  const std::string path = directory + "/" + name + ".png";
  const bool ok = window.grab().save(QString::fromStdString(path), "PNG");
  if (ok)
    captured.push_back(path);
  return ok;
}

void QtFrontEnd::CaptureScreensTo(std::string directory) {
  captureDir_ = std::move(directory);
  // Missing parent folders are made too. The result is not checked, so a folder that cannot be
  // made shows up only as failed saves.
  QDir().mkpath(QString::fromStdString(captureDir_));
}

bool QtFrontEnd::SaveMainWindow(MainViewWindow& view, const std::string& name) {
  // While frameMenu_ is still 0, the frame's command bar is made first, so the picture shows the
  // window as a running program would.
  if (frameMenu_ == 0)
    CreateCommandBar(kCommandBarId, kMenuFrame);
  window_->SetView(&view);
  window_->show();
  // Lets the show and layout take effect before the synchronous repaint and the grab.
  QCoreApplication::processEvents();
  window_->repaint();
  return SaveWindowPicture(*window_, captureDir_, name, captured_);
}

}  // namespace ravo
