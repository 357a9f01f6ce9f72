// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/resume_watcher.h"

#include <QDBusConnection>
#include <QDBusError>

#include "base/trace.h"

namespace torvel::panel {

ResumeWatcher::ResumeWatcher(QObject* parent) : QObject(parent) {}

bool ResumeWatcher::Start() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    Trace("no system bus (%s): the panel will not restart after a resume\n", qUtf8Printable(bus.lastError().message()));
    return false;
  }
  bool subscribed = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                this, SLOT(OnPrepareForSleep(bool)));
  if (!subscribed) {
    Trace("PrepareForSleep: %s\n", qUtf8Printable(bus.lastError().message()));
  }
  return subscribed;
}

void ResumeWatcher::OnPrepareForSleep(bool sleeping) {
  if (!sleeping) emit resumed();
}

}  // namespace torvel::panel
