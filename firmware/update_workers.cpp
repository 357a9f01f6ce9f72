#include "firmware/update_workers.h"

#include <chrono>
#include <cstdio>

#include "base/trace.h"
#include "firmware/flash_download.h"

namespace torvel::firmware {
namespace {

constexpr double kCompletionThreshold = 99.9;
constexpr double kFullProgress = 100.0;
constexpr auto kCompletionPause = std::chrono::milliseconds(300);

}  // namespace

UpdateWorkers::~UpdateWorkers() {
  Collect(fpgaWorker_);
  Collect(displayPortWorker_);
}

void UpdateWorkers::Collect(Worker& worker) {
  if (worker.thread.joinable()) worker.thread.join();
}

// A worker that ended is forgotten, whether or not a completion step collected it: the DisplayPort
// worker's never is.
template <typename Body>
bool UpdateWorkers::Launch(Worker& worker, Body body) {
  if (worker.running) return false;
  Collect(worker);
  StoreProgress(&state_.updateProgress, 0.0);
  state_.outcome = JobOutcome::None;
  worker.running = true;
  worker.thread = std::thread([&worker, body] {
    body();
    worker.running = false;
  });
  return true;
}

bool UpdateWorkers::LaunchFpgaJob(QZUVC_HANDLE device, bool xo3) {
  return Launch(fpgaWorker_, [this, device, xo3] { RunFpgaWorker(device, xo3); });
}

bool UpdateWorkers::LaunchDisplayPortJob(QZUVC_HANDLE device) {
  return Launch(displayPortWorker_, [this, device] { RunDisplayPortWorker(device); });
}

// "Success" here means the download thread started; how the transfer ended comes with completion.
void UpdateWorkers::RunFpgaWorker(QZUVC_HANDLE device, bool xo3) {
  state_.updateBusy = 1;
  QZUVC_RS result = xo3 ? QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE(device)
                        : QZUVC_DOWNLOAD_OUR_FIRMWARE(device, state_.Path(UpdateFile::FpgaImage).c_str(),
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

ProgressTick UpdateWorkers::OnTimer() {
  double percent = LoadProgress(&state_.updateProgress);
  if (percent > kFullProgress) {
    percent = kFullProgress;
    StoreProgress(&state_.updateProgress, percent);
  }
  ProgressTick tick;
  tick.percent = percent;
  char text[64];
  std::snprintf(text, sizeof(text), "Complete Percentage : %.1f%%", percent);
  tick.barText = text;
  if (percent < kCompletionThreshold) return EndedShort(tick);

  state_.updateBusy = 0;
  clock_.Sleep(kCompletionPause);
  Collect(fpgaWorker_);  // it ended when its job started; the DisplayPort slot is left as it is
  tick.end = JobEnd::Completed;
  tick.succeeded = state_.outcome == JobOutcome::Succeeded;
  state_.outcome = JobOutcome::None;
  // The progress ends at 100 after a failed transfer as well; only the outcome tells them apart.
  Trace(tick.succeeded ? "Burning successfully" : "Burning failed");
  StoreProgress(&state_.updateProgress, 0.0);
  return tick;
}

// Below the end of the progress: the job may still have ended, without ever getting there.
ProgressTick UpdateWorkers::EndedShort(ProgressTick tick) {
  if (startFailed_.exchange(false)) {
    tick.end = JobEnd::NotStarted;
  } else if (state_.outcome == JobOutcome::Failed && !state_.downloadActive &&
             LoadProgress(&state_.updateProgress) < kCompletionThreshold) {  // it may have got there meanwhile
    tick.end = JobEnd::Failed;
    state_.outcome = JobOutcome::None;
    state_.updateBusy = 0;
  } else {
    return tick;
  }
  Collect(fpgaWorker_);
  Collect(displayPortWorker_);
  return tick;
}

}  // namespace torvel::firmware
