// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/termination_closer.h"

#include <QApplication>

#include "base/trace.h"
#include "panel/engineering/engineering_dialog.h"

namespace torvel::panel {

TerminationCloser::TerminationCloser(EngineeringDialog& dialog, QObject* parent) : QObject(parent), dialog_(dialog) {
  // Queued: the dialog's message about the job's end may already be up; the close ends it too.
  connect(
      &dialog_, &EngineeringDialog::jobEnded, this,
      [this] {
        if (waitingForJob_) CloseEverything();
      },
      Qt::QueuedConnection);
}

void TerminationCloser::Close() {
  if (waitingForJob_) {
    Trace("termination: still waiting for the running job\n");
    return;
  }
  if (!dialog_.busy()) {
    CloseEverything();
    return;
  }
  waitingForJob_ = true;
  Trace("termination: the panel closes when the running job has ended\n");
  dialog_.CloseWhenIdle();
}

// Every window, a message box or file chooser too, then every event loop (a nested one of a modal
// box included), so the program's own teardown runs and writes the files.
void TerminationCloser::CloseEverything() {
  waitingForJob_ = false;
  Trace("termination: closing the panel\n");
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}

}  // namespace torvel::panel
