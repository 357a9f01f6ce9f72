// SPDX-License-Identifier: LGPL-2.1-or-later
// Ctrl+C and SIGTERM while a command runs a job on a card: instead of ending the process at once,
// each signal is noted (its handler only writes to a pipe) for the command to act on between its
// progress polls, so it can leave the card in a known state first.
#pragma once

#include <functional>
#include <vector>

#include "control/jobs/device_job.h"
#include "platform/clock.h"

namespace torvel::cli {

// One watch at a time; the signals' previous handling comes back when it goes.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Runs `start` with both signals blocked, so the threads it starts never take them: a job's
  // transfer is not broken off by an interrupted system call, and the handler runs elsewhere.
  bool StartShielded(const std::function<bool()>& start);

  // The signals that arrived since the last call, in order; empty when none.
  std::vector<int> Take();
};

// Polls `job` every `interval` until it has finished, calling `show` each time. The first signal
// interrupts the job, then `onInterrupt(signal, false)` tells the person; a second calls
// `onInterrupt(signal, true)`, which ends the process. Returns the first signal, 0 when none came
// (one that came as the job ended counts too).
int WatchJob(DeviceJob& job, InterruptWatch& interrupts, Clock& clock, std::chrono::milliseconds interval,
             const std::function<void()>& show, const std::function<void(int signal, bool again)>& onInterrupt);

// The notice after the first signal, on stderr.
void PrintStoppingNotice();

// The exit code of a command ended by `signal`, as a shell reports it (130 for SIGINT).
inline int ExitCodeOfSignal(int signal) { return 128 + signal; }

}  // namespace torvel::cli
