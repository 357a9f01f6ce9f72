// SPDX-License-Identifier: LGPL-2.1-or-later
// The instance marker and the restart lock: two named locks that keep one panel per user, also across
// a restart. A restarting panel takes the restart lock and starts its successor with "--Restart"; the
// successor waits for that lock before it looks at the marker, so by then its predecessor has let go of
// both, and two main windows never exist at once. A predecessor that dies frees its successor too.
#pragma once

#include <memory>

#include "platform/process_services.h"

namespace torvel::panel {

inline constexpr char kInstanceMarker[] = "UVC.TORVEL.MP";
inline constexpr char kRestartLockName[] = "YOUR_RESTART-MUTEX_NAME";

// Returns when no predecessor holds the restart lock (at once when there is none).
void WaitForRestartLock(ProcessServices& services);

enum class InstanceCheck { First, AlreadyRunning };

// Holds the instance marker of this process for its life.
class InstanceMarker {
 public:
  explicit InstanceMarker(ProcessServices& services) : services_(services) {}

  // Takes the marker. AlreadyRunning while another panel holds it. When the marker cannot be made at
  // all, one trace line says why and the panel runs without it (a later start is then not kept out).
  InstanceCheck Take();
  void Release() { hold_.reset(); }

 private:
  ProcessServices& services_;
  std::unique_ptr<ProcessLockHold> hold_;
};

enum class RestartOutcome {
  Started,   // a successor was started: this panel closes
  UnderWay,  // another restart was already under way: this panel closes, the other one takes over
  Failed,    // no successor (the lock could not be made, or the program not started): the panel stays
};

class RestartLock {
 public:
  explicit RestartLock(ProcessServices& services) : services_(services) {}

  // Takes the restart lock and starts this program again with "--Restart"; the lock is kept until
  // Release or the end of the process. When a restart is already under way (this process holds the
  // lock, or another process does: then after it has let go) nothing is started. After a failure the
  // lock is let go, so a later resume tries again.
  RestartOutcome RestartSelf();
  void Release() { hold_.reset(); }

 private:
  ProcessServices& services_;
  std::unique_ptr<ProcessLockHold> hold_;
};

}  // namespace torvel::panel
