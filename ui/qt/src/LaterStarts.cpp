// SPDX-License-Identifier: Apache-2.0
// One program per root: the running one's window comes to the front when a later start with the
// same root is refused.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "HandsetWindow.h"
#include "qtui/QtFrontEnd.h"

namespace ravo {
namespace {

// A start that comes while the first one is still opening its window tries again for a while.
constexpr int kAttempts = 8;
constexpr int kAttemptMillis = 250;

// "--root tok" and "--root ./tok" are the same program.
QByteArray CanonicalRoot(const std::string& root) {
  const QString path = QString::fromStdString(root);
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return (canonical.isEmpty() ? path : canonical).toUtf8();
}

// Local socket names must stay short; a root path need not be.
QString ChannelName(const std::string& root) {
  const QByteArray digest =
      QCryptographicHash::hash(CanonicalRoot(root), QCryptographicHash::Sha256);
  return QStringLiteral("ravo-") + QString::fromLatin1(digest.toHex().left(32));
}

}  // namespace

void QtFrontEnd::ListenForLaterStarts(const std::string& root) {
  QWidget& window = *window_;
  auto* server = new QLocalServer(&window);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // The instance lock is held, so a socket by this name is a leftover of a program that died.
  QLocalServer::removeServer(ChannelName(root));
  if (!server->listen(ChannelName(root))) {
    delete server;
    return;
  }
  QObject::connect(server, &QLocalServer::newConnection, &window, [server, &window] {
    while (QLocalSocket* caller = server->nextPendingConnection()) {
      caller->disconnectFromServer();
      caller->deleteLater();
    }
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
}

void QtFrontEnd::BringRunningProgramForward(const std::string& root) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(ChannelName(root));
    if (socket.waitForConnected(kAttemptMillis)) {
      socket.disconnectFromServer();
      return;
    }
    QThread::msleep(kAttemptMillis);
  }
}

}  // namespace ravo
