// The flat API's update jobs run the way the design's update dialog ran them: a worker thread per job
// that starts it through the flat API (the FPGA or MachXO3 job, the DisplayPort job, the recovery),
// and the completion step a 100 ms timer calls. No front end uses it: the panel runs its jobs through
// JobRelay, torvelctl through the job objects; only the tests drive it. Nothing here draws.
//
// Thread rules: every member is called from the front end's own (UI) thread. The workers and the
// completion's pause run on threads of their own, so OnTimer never blocks that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "control/capi/qzuvc.h"
#include "firmware/update_state.h"
#include "platform/clock.h"

namespace torvel {

// How a job stands at one timer tick.
enum class JobEnd {
  Running,     // nothing to do but show the progress
  Completed,   // the progress reached its end: show "FW UPDATE COMPLETE!!" with the outcome
  Failed,      // the job ended short of the end (the card refused flash mode, a recovery failed)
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
  UpdateWorkers(firmware::UpdateState& state, Clock& clock) : state_(state), clock_(clock) {}
  ~UpdateWorkers();  // joins every worker and a completion under way

  // Start a job's worker: the device image or bitstream chosen in the update state (or, with `xo3`,
  // the MachXO3 update), the DisplayPort firmware, or the recovery of the card that will have the
  // given ids. False while that kind's worker still runs; a worker that has ended is forgotten first.
  bool LaunchFpgaJob(QZUVC_HANDLE device, bool xo3);
  bool LaunchDisplayPortJob(QZUVC_HANDLE device);
  bool LaunchRecoveryJob(std::uint32_t vendorId, std::uint32_t productId);

  // The 100 ms progress step: limits the progress to 100; at 99.9 or more the job is over: busy is
  // cleared, and on a thread of its own the completion pauses 300 ms, collects the workers, traces
  // and sets the progress back to 0. The tick after that says Completed (with the text the bar
  // showed at the end). A job that failed to start, or ended short of the end, is reported too, so
  // no display waits forever.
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
  void RunRecoveryWorker(std::uint32_t vendorId, std::uint32_t productId);
  void Complete();
  static void Collect(Worker& worker);
  ProgressTick Tick(double percent) const;
  ProgressTick EndedShort(ProgressTick tick);

  std::atomic<bool> startFailed_{false};
  std::atomic<bool> recoveryFailed_{false};
  std::atomic<bool> recoveryLaunched_{false};  // the job under way is a recovery
  firmware::UpdateState& state_;
  Clock& clock_;
  Worker fpgaWorker_;
  Worker displayPortWorker_;
  Worker recoveryWorker_;
  // The completion step after the progress reached its end.
  std::thread completion_;
  std::atomic<bool> completing_{false};
  std::atomic<bool> completed_{false};
  ProgressTick completedTick_;  // written before completed_, read after it
};

}  // namespace torvel
