// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/raise_request.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "base/trace.h"
#include "panel/shell/restart_lock.h"

namespace torvel::panel {
namespace {

constexpr int kConnectTimeoutMs = 1000;

}  // namespace

// Without a runtime directory Qt makes a private one for the user in the temp folder.
QString RaiseSocketPath() {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime + u'/' + QString::fromLatin1(kInstanceMarker) + QStringLiteral(".raise");
}

RaiseListener::RaiseListener(QObject* parent) : QObject(parent) {}

bool RaiseListener::Start() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QString path = RaiseSocketPath();
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) {
    Trace("raise requests: %s: %s\n", qPrintable(path), qPrintable(server_->errorString()));
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      socket->disconnectFromServer();
      Trace("another start of the panel: bringing the window forward\n");
      emit raiseRequested();
    }
  });
  return true;
}

bool AskRunningPanelToRaise() {
  QLocalSocket socket;
  socket.connectToServer(RaiseSocketPath());
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    Trace("raise request: %s\n", qPrintable(socket.errorString()));
    return false;
  }
  socket.disconnectFromServer();
  return true;
}

}  // namespace torvel::panel
