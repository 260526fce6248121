// SPDX-License-Identifier: Apache-2.0
#include "qtui/QtFrontEnd.h"

#include <QMessageBox>
#include <QPushButton>

#include "HandsetWindow.h"
#include "QtConvert.h"

namespace ravo {

MsgResult QtFrontEnd::MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) {
  // When capturing pictures no box is shown: OK-only boxes answer kOk and yes/no boxes answer kNo.
  if (!captureDir_.empty())
    return buttons == MsgButtons::kOk ? MsgResult::kOk : MsgResult::kNo;
  QMessageBox box(window_.get());
  box.setWindowTitle(QStringLiteral("RAVO"));
  box.setText(ToQ(text));
  box.setFont(SystemFont(13, 400));
  switch (icon) {
    case MsgIcon::kNone:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MsgIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case MsgIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::kStop:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  // The idle lock closes the box; it then gives no answer at all.
  boxes_.push_back(&box);
  // The box must sit in boxes_ while exec() runs, so that Lock() can close it with done(0). It is
  // popped before ThrowIfLocked so a throw leaves no pointer to this stack object behind.
  const auto run = [&] {
    box.exec();
    boxes_.pop_back();
    ThrowIfLocked(false);
  };
  if (buttons == MsgButtons::kOk) {
    QPushButton* ok = box.addButton(ToQ(texts_.Get(TextId::kOk)), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Escape maps to the only button, so every way out of this box yields kOk.
    box.setEscapeButton(ok);
    run();
    return MsgResult::kOk;
  }
  QPushButton* yes = box.addButton(ToQ(texts_.Get(TextId::kYes)), QMessageBox::YesRole);
  QPushButton* no = box.addButton(ToQ(texts_.Get(TextId::kNo)), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  // Escape answers No.
  box.setEscapeButton(no);
  run();
  // Any close other than the yes button, including a lock's done(0) or a null clickedButton, comes
  // out as kNo.
  return box.clickedButton() == yes ? MsgResult::kYes : MsgResult::kNo;
}

}  // namespace ravo
