// SPDX-License-Identifier: LGPL-2.1-or-later
// Tells when the computer has resumed from sleep: logind's PrepareForSleep(false) on the system bus.
// Without a system bus (a container, CI) one trace line says so and nothing is ever told.
#pragma once

#include <QObject>

namespace torvel::panel {

class ResumeWatcher : public QObject {
  Q_OBJECT

 public:
  explicit ResumeWatcher(QObject* parent = nullptr);

  // Subscribes to the signal; false (after its trace line) when there is no system bus.
  bool Start();

 signals:
  void resumed();

 private slots:
  void OnPrepareForSleep(bool sleeping);
};

}  // namespace torvel::panel
