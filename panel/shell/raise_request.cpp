// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/raise_request.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>
#include <memory>

#include "base/trace.h"
#include "panel/shell/restart_lock.h"

namespace torvel::panel {
namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr qint64 kLongestToken = 4096;  // far above any token a compositor hands out

// The launcher's token for this start: xdg-activation's first, the X11 startup notification's else.
QByteArray LaunchToken() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    QByteArray token = qgetenv(name);
    if (!token.isEmpty()) return token.left(kLongestToken);
  }
  return {};
}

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
    while (QLocalSocket* socket = server_->nextPendingConnection()) Listen(socket);
  });
  return true;
}

// The request is whole when the later start closes its end; what it sent is its token.
void RaiseListener::Listen(QLocalSocket* socket) {
  auto token = std::make_shared<QByteArray>();
  auto take = [socket, token] { *token += socket->read(kLongestToken - token->size()); };
  auto finish = [this, socket, token, take] {
    take();
    socket->deleteLater();
    Trace("another start of the panel: bringing the window forward\n");
    emit raiseRequested(token->trimmed());
  };
  connect(socket, &QLocalSocket::readyRead, this, take);
  if (socket->state() == QLocalSocket::ConnectedState) {
    connect(socket, &QLocalSocket::disconnected, this, finish);
  } else {
    finish();
  }
}

bool AskRunningPanelToRaise() {
  QLocalSocket socket;
  socket.connectToServer(RaiseSocketPath());
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    Trace("raise request: %s\n", qPrintable(socket.errorString()));
    return false;
  }
  socket.write(LaunchToken());
  socket.disconnectFromServer();  // sends what is written first
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
  return true;
}

void RaiseWindow(QWidget& window, const QByteArray& activationToken) {
  if (!activationToken.isEmpty()) {
    Trace("raise: with the launcher's activation token\n");
    qputenv("XDG_ACTIVATION_TOKEN", activationToken);
  }
  window.showNormal();
  window.raise();
  window.activateWindow();
  qunsetenv("XDG_ACTIVATION_TOKEN");  // used up; a process started later must not inherit it
}

}  // namespace torvel::panel
