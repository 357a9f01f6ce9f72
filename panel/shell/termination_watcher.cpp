// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/termination_watcher.h"

#include <QSocketNotifier>

#include "base/trace.h"

namespace torvel::panel {

TerminationWatcher::TerminationWatcher(ProcessServices& services, QObject* parent)
    : QObject(parent), services_(services) {}

bool TerminationWatcher::Start() {
  Status why;
  int descriptor = services_.TerminationSignalDescriptor(&why);
  if (descriptor < 0) {
    Trace("termination signals: %s\n", why.reason().c_str());
    return false;
  }
  notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    services_.DrainTerminationSignals();
    emit terminationRequested();
  });
  return true;
}

}  // namespace torvel::panel
