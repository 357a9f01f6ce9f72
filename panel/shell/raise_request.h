// SPDX-License-Identifier: LGPL-2.1-or-later
// A second start of the panel brings the running one forward: the running panel listens on a local
// socket beside its instance marker, and a start that finds the marker taken connects to it and
// leaves (silently, with status 0) instead of opening a window of its own.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace torvel::panel {

// The socket's path: in the session's runtime directory ($XDG_RUNTIME_DIR), named after the marker.
QString RaiseSocketPath();

// The running panel's side: emits raiseRequested for every later start that asks.
class RaiseListener : public QObject {
  Q_OBJECT

 public:
  explicit RaiseListener(QObject* parent = nullptr);

  // Listens (a socket left by a panel that died is replaced: this process holds the marker). False
  // after a trace line when it cannot; the panel then runs on without it.
  bool Start();

 signals:
  void raiseRequested();

 private:
  QLocalServer* server_ = nullptr;
};

// The later start's side: asks the running panel to come forward. False (after a trace line) when
// nobody answered.
bool AskRunningPanelToRaise();

}  // namespace torvel::panel
