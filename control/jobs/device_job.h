// SPDX-License-Identifier: LGPL-2.1-or-later
// Long work on a card — a flash transfer, the MachXO3 update, an EDID write, a recovery — as an
// object a front end starts, watches and, before the card has been touched, cancels. Each job runs on
// a thread of its own, so jobs on different cards run at once, each with its own progress.
//
// Thread rules:
// - AddObserver only before Start. Start, Cancel, Wait, Finished, Progress, Result and Outcome may be
//   called from any thread, also while the job runs.
// - Observers are called on the job's thread (a recovery's flash step reports from the thread of its
//   flash job while the recovery's own waits for it), one call at a time, in the order things happen:
//   OnProgress for each change (the phases in order), then OnFinished exactly once, last. A front end
//   marshals to its own thread (a queued signal, a posted event). An observer returns quickly (the
//   card waits meanwhile), never Waits for its own job and never calls into the job's control object:
//   during a transfer the job holds that object's bridge lock.
// - A job started on a control object (CardJob) uses it until Finished; the object's Close and
//   destructor wait for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"

namespace torvel {

class MyUVCControl;
class HidDevice;

enum class JobPhase : int {
  Starting,
  // flash transfers
  EnteringFlashMode,
  Erasing,
  Writing,
  LeavingFlashMode,
  Resetting,
  // the MachXO3 update
  Xo3Command,
  Xo3Update,
  // an EDID write
  WritingEdid,
  // a recovery (its flash step reports the flash phases above)
  CheckingImage,
  FindingDevice,
  WaitingForReplug,
  LoadingRam,
  WaitingForRestart,
  OpeningRestartedCard,
  WritingSpiFlash,
  Done,
};

// "erasing", "loading the image into RAM through the boot loader", …
const char* PhaseName(JobPhase phase);

// Where a job stands. Bytes count what the card accepted.
struct JobProgress {
  JobPhase phase = JobPhase::Starting;
  double percent = 0;  // 0 … 100
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
  int sector = 0;  // erasing: the 1-based sector, of sectorCount, and its busy answers so far
  int sectorCount = 0;
  int eraseBusyPolls = 0;
  std::int64_t writingStartedMs = -1;  // Clock::Now() when the first page went out; -1 before
  bool succeeded = false;              // with Done
};

// How a job stands as a whole. Result() leaves Running only once the job has freed its card, so a
// caller that reads it may start the next job at once.
enum class JobResult : int { NotStarted = 0, Running = 1, Succeeded = 2, Failed = 3 };

class JobObserver {
 public:
  virtual ~JobObserver() = default;
  virtual void OnProgress(const JobProgress& progress) { (void)progress; }
  // Ok, or the failed step with the card's or the OS's own text; kind Cancelled when cancelled.
  virtual void OnFinished(const Status& outcome) { (void)outcome; }
};

class DeviceJob : public std::enable_shared_from_this<DeviceJob> {
 public:
  virtual ~DeviceJob();  // waits for the job's thread
  DeviceJob(const DeviceJob&) = delete;
  DeviceJob& operator=(const DeviceJob&) = delete;

  void AddObserver(std::shared_ptr<JobObserver> observer);

  // Starts the job's thread. False when the job cannot start (started before, the card is busy or
  // not reachable): then nothing was sent, no observer is called, and Outcome() says why.
  bool Start();

  // Stops a job that has not touched the card yet (before flash mode, the update command, the first
  // EDID chunk or the first request to the boot loader): it ends with kind Cancelled and nothing
  // sent. False when it is too late; the job then runs to its end.
  bool Cancel();

  // Asks the job to stop as soon as the card can be left in a known state: before the job has
  // touched the card it ends as Cancel ends it; after that at its next safe step (a flash job after
  // the current sector or page: it leaves flash writing mode and does not reset the card). Either
  // way it ends with kind Cancelled; a job already past its last such step runs to its end.
  virtual void Interrupt();

  // Blocks until the job has finished (returns at once for a job that never started).
  void Wait();
  bool Finished() const;

  JobProgress Progress() const;
  JobResult Result() const { return result_; }
  // The outcome once Finished (or why Start refused); ok before.
  Status Outcome() const;

  // The file the job writes; empty for jobs without one.
  virtual std::string FilePath() const { return {}; }

 protected:
  DeviceJob() = default;

  // Checks made on the caller's thread by Start; a failure refuses the start.
  virtual Status Prepare() { return Status::Ok(); }
  // The work, on the job's thread.
  virtual Status Run() = 0;
  // After Run, before the observers hear the outcome (still on the job's thread).
  virtual void Release(const Status& /*outcome*/) {}
  // After Release, before the observers hear the outcome: the job's line in the service history
  // (jobs/service_history.h). A line that cannot be written is a warning, never the job's failure.
  virtual void WriteHistory(const Status& /*outcome*/) {}

  // Made with std::make_shared: Start registers the job with its card through shared_from_this.

  // Publishes a new progress to every observer.
  void Report(const JobProgress& progress);
  // The point after which cancelling is no longer safe; false when the job was cancelled before it.
  bool Commit();
  // Whether Interrupt was asked: the job looks between its steps.
  bool StopRequested() const { return stopRequested_; }

 private:
  void Body();

  std::vector<std::shared_ptr<JobObserver>> observers_;
  mutable std::mutex mutex_;
  std::condition_variable finishedChanged_;
  JobProgress progress_;
  Status outcome_;
  bool started_ = false;
  bool finished_ = false;
  enum class Gate { Open, Cancelled, Committed } gate_ = Gate::Open;
  std::atomic<JobResult> result_{JobResult::NotStarted};
  std::atomic<bool> stopRequested_{false};
  std::thread::id runner_;
  std::thread thread_;
};

// A job on an opened card: at most one runs on a control object at a time, and it holds the card
// (the card lock) for its whole length.
class CardJob : public DeviceJob {
 public:
  MyUVCControl& control() const { return control_; }

 protected:
  // `claimAs` names the operation in a busy refusal; `reopenFirst` re-opens the HID interface
  // before the start, as the flash jobs do.
  CardJob(MyUVCControl& control, const char* claimAs, bool reopenFirst)
      : control_(control), claimAs_(claimAs), reopenFirst_(reopenFirst) {}

  Status Prepare() override;
  // Frees the card; a failed job's reason becomes the control object's last error.
  void Release(const Status& outcome) override;

  // What the card (or the OS) answered to the last refused request on its HID interface.
  std::string DeviceText();
  // The job's exit line on the debug output channel.
  void WriteExitLine(const char* thread, const std::string& path);

 private:
  MyUVCControl& control_;
  const char* claimAs_;
  bool reopenFirst_;
};

}  // namespace torvel
