// SPDX-License-Identifier: LGPL-2.1-or-later
// A second start of the panel brings the running one forward: the running panel listens on a local
// socket beside its instance marker, and a start that finds the marker taken connects to it, hands
// over the activation token its launcher gave it (Wayland's XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID; nothing when it has none) and leaves (silently, with status 0) instead of
// opening a window of its own. On Wayland only that token lets the running window take the focus.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace torvel::panel {

// The socket's path: in the session's runtime directory ($XDG_RUNTIME_DIR), named after the marker.
QString RaiseSocketPath();

// The running panel's side: emits raiseRequested for every later start that asks, once that start
// has said all it has to say (it closes the connection).
class RaiseListener : public QObject {
  Q_OBJECT

 public:
  explicit RaiseListener(QObject* parent = nullptr);

  // Listens (a socket left by a panel that died is replaced: this process holds the marker). False
  // after a trace line when it cannot; the panel then runs on without it.
  bool Start();

 signals:
  // `activationToken` is empty when the later start had none.
  void raiseRequested(const QByteArray& activationToken);

 private:
  void Listen(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
};

// The later start's side: asks the running panel to come forward, handing over this process's
// activation token. False (after a trace line) when nobody answered.
bool AskRunningPanelToRaise();

// Brings `window` forward, with `activationToken` where the platform takes one (Qt's Wayland plugin
// reads XDG_ACTIVATION_TOKEN when a window asks to be activated).
void RaiseWindow(QWidget& window, const QByteArray& activationToken);

}  // namespace torvel::panel
