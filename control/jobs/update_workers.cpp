#include "control/jobs/update_workers.h"

#include <chrono>
#include <cstdio>

#include "base/trace.h"
#include "firmware/flash_download.h"

namespace torvel {
namespace {

namespace fw = firmware;

constexpr double kCompletionThreshold = 99.9;
constexpr double kFullProgress = 100.0;
constexpr auto kCompletionPause = std::chrono::milliseconds(300);

}  // namespace

UpdateWorkers::~UpdateWorkers() {
  if (completion_.joinable()) completion_.join();
  Collect(fpgaWorker_);
  Collect(displayPortWorker_);
  Collect(recoveryWorker_);
}

void UpdateWorkers::Collect(Worker& worker) {
  if (worker.thread.joinable()) worker.thread.join();
}

// A worker that ended is forgotten, whether or not a completion step collected it: the DisplayPort
// worker's never is.
template <typename Body>
bool UpdateWorkers::Launch(Worker& worker, Body body) {
  if (worker.running || completing_) return false;
  if (completion_.joinable()) completion_.join();
  Collect(worker);
  fw::StoreProgress(&state_.updateProgress, 0.0);
  state_.outcome = fw::JobOutcome::None;
  worker.running = true;
  worker.thread = std::thread([&worker, body] {
    body();
    worker.running = false;
  });
  return true;
}

bool UpdateWorkers::LaunchFpgaJob(QZUVC_HANDLE device, bool xo3) {
  recoveryLaunched_ = false;
  return Launch(fpgaWorker_, [this, device, xo3] { RunFpgaWorker(device, xo3); });
}

bool UpdateWorkers::LaunchDisplayPortJob(QZUVC_HANDLE device) {
  recoveryLaunched_ = false;
  return Launch(displayPortWorker_, [this, device] { RunDisplayPortWorker(device); });
}

bool UpdateWorkers::LaunchRecoveryJob(std::uint32_t vendorId, std::uint32_t productId) {
  recoveryLaunched_ = true;
  return Launch(recoveryWorker_, [this, vendorId, productId] { RunRecoveryWorker(vendorId, productId); });
}

// "Success" here means the download thread started; how the transfer ended comes with completion.
void UpdateWorkers::RunFpgaWorker(QZUVC_HANDLE device, bool xo3) {
  state_.updateBusy = 1;
  QZUVC_RS result = xo3 ? QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE(device)
                        : QZUVC_DOWNLOAD_OUR_FIRMWARE(device, state_.Path(fw::UpdateFile::FpgaImage).c_str(),
                                                      &state_.updateProgress);
  if (result == QZUVC_RS_SUCCESS) {
    Trace("Success to burn FPGA firmware !");
  } else {
    Trace("Fail to burn FPGA firmware !");
    state_.updateBusy = 0;
    startFailed_ = true;
  }
}

void UpdateWorkers::RunDisplayPortWorker(QZUVC_HANDLE device) {
  state_.updateBusy = 1;
  if (QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(device) == QZUVC_RS_SUCCESS) {
    Trace("Success to burn DisplayPort firmware !");
  } else {
    Trace("Fail to burn DisplayPort firmware !");
    state_.updateBusy = 0;
    startFailed_ = true;
  }
}

// The whole recovery runs in this worker; the busy flag is its own to clear.
void UpdateWorkers::RunRecoveryWorker(std::uint32_t vendorId, std::uint32_t productId) {
  state_.updateBusy = 1;
  bool recovered = QZUVC_RECOVER_GOOD_FIRMWARE(vendorId, productId) == QZUVC_RS_SUCCESS;
  Trace(recovered ? "Success to recover FPGA firmware !" : "Fail to recover FPGA firmware !");
  state_.updateBusy = 0;
  if (!recovered) recoveryFailed_ = true;
}

ProgressTick UpdateWorkers::Tick(double percent) const {
  ProgressTick tick;
  tick.percent = percent;
  char text[64];
  std::snprintf(text, sizeof(text), "Complete Percentage : %.1f%%", percent);
  tick.barText = text;
  return tick;
}

ProgressTick UpdateWorkers::OnTimer() {
  if (completed_.exchange(false)) {
    completing_ = false;
    return completedTick_;
  }
  double percent = fw::LoadProgress(&state_.updateProgress);
  if (percent > kFullProgress) {
    percent = kFullProgress;
    fw::StoreProgress(&state_.updateProgress, percent);
  }
  ProgressTick tick = Tick(percent);
  if (completing_) return tick;
  if (percent < kCompletionThreshold) return EndedShort(tick);

  state_.updateBusy = 0;
  completing_ = true;
  completedTick_ = tick;
  if (completion_.joinable()) completion_.join();
  completion_ = std::thread(&UpdateWorkers::Complete, this);
  return tick;
}

// The rest of the completion step, off the caller's thread: the pause, the workers collected (they
// ended when their job started; the DisplayPort slot is left as it is), the trace, the progress back
// to 0. The next tick reports it.
void UpdateWorkers::Complete() {
  clock_.Sleep(kCompletionPause);
  Collect(recoveryWorker_);
  Collect(fpgaWorker_);
  completedTick_.end = JobEnd::Completed;
  // A recovery's own flash job reports to the recovery; the recovery says whether it got there.
  completedTick_.succeeded = recoveryLaunched_ ? state_.recoveryStep == fw::RecoveryStep::Done
                                               : state_.outcome == fw::JobOutcome::Succeeded;
  state_.outcome = fw::JobOutcome::None;
  // The progress ends at 100 after a failed transfer as well; only the outcome tells them apart.
  Trace(completedTick_.succeeded ? "Burning successfully" : "Burning failed");
  fw::StoreProgress(&state_.updateProgress, 0.0);
  recoveryFailed_ = false;
  completed_ = true;
}

// Below the end of the progress: the job may still have ended, without ever getting there.
ProgressTick UpdateWorkers::EndedShort(ProgressTick tick) {
  if (startFailed_.exchange(false)) {
    tick.end = JobEnd::NotStarted;
  } else if (recoveryFailed_.exchange(false)) {
    tick.end = JobEnd::Failed;
  } else if (state_.outcome == fw::JobOutcome::Failed && !state_.downloadActive &&
             fw::LoadProgress(&state_.updateProgress) < kCompletionThreshold) {  // it may have got there meanwhile
    tick.end = JobEnd::Failed;
    state_.outcome = fw::JobOutcome::None;
    state_.updateBusy = 0;
  } else {
    return tick;
  }
  Collect(fpgaWorker_);
  Collect(displayPortWorker_);
  Collect(recoveryWorker_);
  return tick;
}

}  // namespace torvel
