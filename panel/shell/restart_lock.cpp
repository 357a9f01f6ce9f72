// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/restart_lock.h"

#include "base/trace.h"
#include "panel/shell/command_line.h"

namespace torvel::panel {

void WaitForRestartLock(ProcessServices& services) {
  Status why;
  if (services.Lock(kRestartLockName, &why) == nullptr) Trace("WaitForRestartLock: %s\n", why.reason().c_str());
}

InstanceCheck InstanceMarker::Take() {
  Status why;
  hold_ = services_.TryLock(kInstanceMarker, &why);
  if (hold_ != nullptr) return InstanceCheck::First;
  if (why.kind() == StatusKind::Busy) return InstanceCheck::AlreadyRunning;
  Trace("instance marker: %s\n", why.reason().c_str());
  return InstanceCheck::First;
}

RestartOutcome RestartLock::RestartSelf() {
  if (hold_ != nullptr) return RestartOutcome::UnderWay;  // this process has already started its successor
  Status why;
  hold_ = services_.TryLock(kRestartLockName, &why);
  if (hold_ == nullptr) {
    if (why.kind() == StatusKind::Busy) {
      services_.Lock(kRestartLockName, &why);  // another restart is under way: wait for it, let go at once
      return RestartOutcome::UnderWay;
    }
    Trace("RestartSelf: %s\n", why.reason().c_str());
    return RestartOutcome::Failed;
  }
  Status started = services_.StartProcess(services_.SelfExecutable(), {kRestartSwitch});
  if (started.ok()) return RestartOutcome::Started;
  Trace("RestartSelf: %s\n", started.reason().c_str());
  hold_.reset();
  return RestartOutcome::Failed;
}

}  // namespace torvel::panel
