// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace ravo {

// Puts a secret on the clipboard and takes it off again after a while or when the program ends,
// as long as the clipboard still holds that secret (whatever the user copied since stays).
class ClipboardKeeper : public QObject {
 public:
  ClipboardKeeper();
  ~ClipboardKeeper() override;

  void Put(const QString& text, int clearAfterMillis);
  // Takes the secret off the clipboard if it is still there, and forgets it.
  void TakeBack();

 private:
  QTimer timer_;
  QString secret_;
};

}  // namespace ravo
