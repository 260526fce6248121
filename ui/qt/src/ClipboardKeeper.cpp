// SPDX-License-Identifier: Apache-2.0
#include "ClipboardKeeper.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ravo {

ClipboardKeeper::ClipboardKeeper() {
  timer_.setSingleShot(true);
  // When the delay runs out, the secret is taken back just as at destruction.
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { TakeBack(); });
}

ClipboardKeeper::~ClipboardKeeper() {
  TakeBack();
}

void ClipboardKeeper::Put(const QString& text, int clearAfterMillis) {
  // Any earlier secret is taken back first, so only one is held at a time and the new delay starts
  // fresh.
  TakeBack();
  secret_ = text;
  QGuiApplication::clipboard()->setText(secret_, QClipboard::Clipboard);
  timer_.start(clearAfterMillis);
}

void ClipboardKeeper::TakeBack() {
  timer_.stop();
  if (secret_.isEmpty())
    return;
  // With the application already gone, the clipboard is left alone. The held text is still wiped
  // and cleared below.
  if (QGuiApplication::instance() != nullptr) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->text(QClipboard::Clipboard) == secret_)
      clipboard->clear(QClipboard::Clipboard);
  }
  secret_.fill(QChar(u'0'));
  secret_.clear();
}

}  // namespace ravo
