// SPDX-License-Identifier: LGPL-2.1-or-later
// Process services seam: what a desktop program asks of the OS about its own process — named locks
// shared by all processes of this user (the single-instance marker, the restart lock), starting a
// program without a shell, and the termination signals as a pollable descriptor.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace torvel {

// A named lock given; released when destroyed, and by the OS when the process ends however it ends.
// Its descriptor is never inherited by a started program.
class ProcessLockHold {
 public:
  virtual ~ProcessLockHold() = default;
};

class ProcessServices {
 public:
  virtual ~ProcessServices() = default;

  // Takes the lock `name` without waiting. Null when it is not given, with the reason in `why`:
  // StatusKind::Busy while another holder has it (in this process or another), Failed when the lock
  // itself could not be made (the reason names the file and the OS text).
  virtual std::unique_ptr<ProcessLockHold> TryLock(std::string_view name, Status* why) = 0;

  // Takes the lock `name`, waiting without a time-out until its holder lets go or ends. Null only
  // when the lock could not be made, with the reason in `why`.
  virtual std::unique_ptr<ProcessLockHold> Lock(std::string_view name, Status* why) = 0;

  // Starts `program` with `arguments` (argv[1] onwards) directly, never through a shell, and does not
  // wait for it. A failure to create the process is reported; an exec that fails in the new process
  // ends it with status 127.
  virtual Status StartProcess(const std::string& program, const std::vector<std::string>& arguments) = 0;

  // A path that starts the program this process runs: its full path, or "/proc/self/exe" when that
  // file is gone.
  virtual std::string SelfExecutable() = 0;

  // A descriptor that turns readable when SIGTERM or SIGINT arrives; from this call on those signals
  // no longer end the process, nor does a write to a pipe whose reader has gone (SIGPIPE: the write
  // fails instead). Read and discard what it holds after each wake-up with
  // DrainTerminationSignals. -1 with the reason in `why` when it cannot be set up.
  virtual int TerminationSignalDescriptor(Status* why) = 0;
  virtual void DrainTerminationSignals() = 0;
};

}  // namespace torvel
