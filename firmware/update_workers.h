// The update jobs as a front end runs them: a worker thread per job that starts it through the flat
// API, and the completion step a 100 ms timer calls. The update dialog only wires buttons and its
// timer to this; nothing here draws.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "control/qzuvc.h"
#include "firmware/update_state.h"
#include "platform/clock.h"

namespace torvel::firmware {

// How a job stands at one timer tick.
enum class JobEnd {
  Running,     // nothing to do but show the progress
  Completed,   // the progress reached its end: show "FW UPDATE COMPLETE!!" with the outcome
  Failed,      // the transfer ended short of the end (the card refused flash mode): say it failed
  NotStarted,  // the worker could not start the job; its trace says why
};

// What the progress display shows at one timer tick.
struct ProgressTick {
  double percent = 0;      // already limited to 100
  std::string barText;     // "Complete Percentage : 42.0%"
  JobEnd end = JobEnd::Running;
  bool succeeded = false;  // with Completed: whether the card really took the update
};

class UpdateWorkers {
 public:
  UpdateWorkers(UpdateState& state, Clock& clock) : state_(state), clock_(clock) {}
  ~UpdateWorkers();  // joins every worker

  // Start a job's worker: the device image or bitstream chosen in the update state (or, with `xo3`,
  // the MachXO3 update), or the DisplayPort firmware. False while that kind's worker still runs; a
  // worker that has ended is forgotten first.
  bool LaunchFpgaJob(QZUVC_HANDLE device, bool xo3);
  bool LaunchDisplayPortJob(QZUVC_HANDLE device);

  // The 100 ms progress step: limits the progress to 100, and at 99.9 or more ends the job (busy
  // cleared, a 300 ms pause, workers collected, progress back to 0). A job that failed to start, or
  // whose transfer ended without reaching the end, is reported too, so no display waits forever.
  ProgressTick OnTimer();

 private:
  // One worker slot; `running` is cleared by the worker as its last step.
  struct Worker {
    std::thread thread;
    std::atomic<bool> running{false};
  };

  template <typename Body>
  bool Launch(Worker& worker, Body body);
  void RunFpgaWorker(QZUVC_HANDLE device, bool xo3);
  void RunDisplayPortWorker(QZUVC_HANDLE device);
  static void Collect(Worker& worker);
  ProgressTick EndedShort(ProgressTick tick);

  std::atomic<bool> startFailed_{false};
  UpdateState& state_;
  Clock& clock_;
  Worker fpgaWorker_;
  Worker displayPortWorker_;
};

}  // namespace torvel::firmware
