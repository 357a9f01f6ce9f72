// SPDX-License-Identifier: LGPL-2.1-or-later
// Turns SIGTERM and SIGINT (logout, Ctrl+C in a terminal) into a Qt signal on the event loop, so the
// panel closes as on a user close instead of dying.
#pragma once

#include <QObject>

#include "platform/process_services.h"

class QSocketNotifier;

namespace torvel::panel {

class TerminationWatcher : public QObject {
  Q_OBJECT

 public:
  TerminationWatcher(ProcessServices& services, QObject* parent = nullptr);

  // False (after a trace line) when the signals cannot be caught; they then end the process as usual.
  bool Start();

 signals:
  void terminationRequested();

 private:
  ProcessServices& services_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace torvel::panel
