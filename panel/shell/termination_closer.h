// SPDX-License-Identifier: LGPL-2.1-or-later
// What SIGTERM and SIGINT (logout, Ctrl+C in a terminal) do: the panel closes every window, writes
// its files and leaves its event loop with status 0. A job the engineering dialog runs is kept to its
// end first, as a flash abandoned mid-write leaves a card that cannot start: the dialog says the
// panel closes when the job is done, and the close follows the job's end. Signals that come while it
// waits change nothing, so no process is ever left without windows.
#pragma once

#include <QObject>

namespace torvel::panel {

class EngineeringDialog;

class TerminationCloser : public QObject {
  Q_OBJECT

 public:
  // `dialog` must outlive the closer (both belong to the main window's lifetime).
  explicit TerminationCloser(EngineeringDialog& dialog, QObject* parent = nullptr);

  // A termination signal came: close now, or once the running job has ended.
  void Close();

 private:
  void CloseEverything();

  EngineeringDialog& dialog_;
  bool waitingForJob_ = false;
};

}  // namespace torvel::panel
