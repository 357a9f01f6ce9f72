// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/jobs/device_job.h"

#include <cstdio>

#include "control/my_uvc_control.h"

namespace torvel {

const char* PhaseName(JobPhase phase) {
  switch (phase) {
    case JobPhase::Starting: return "starting";
    case JobPhase::EnteringFlashMode: return "entering flash mode";
    case JobPhase::Erasing: return "erasing";
    case JobPhase::Writing: return "writing";
    case JobPhase::LeavingFlashMode: return "leaving flash mode";
    case JobPhase::Resetting: return "resetting";
    case JobPhase::Xo3Command: return "sending MachXO3 update";
    case JobPhase::Xo3Update: return "MachXO3 updating";
    case JobPhase::WritingEdid: return "writing the EDID";
    case JobPhase::CheckingImage: return "checking the recovery image";
    case JobPhase::FindingDevice: return "finding the card's Cypress FX3 device";
    case JobPhase::WaitingForReplug: return "waiting for the card to be unplugged and plugged in again";
    case JobPhase::LoadingRam: return "loading the image into RAM through the boot loader";
    case JobPhase::WaitingForRestart: return "waiting for the card to restart";
    case JobPhase::OpeningRestartedCard: return "opening the restarted card";
    case JobPhase::WritingSpiFlash: return "writing the SPI flash";
    case JobPhase::Done: return "done";
  }
  return "";
}

DeviceJob::~DeviceJob() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the thread's own hold was the last: the body has ended
  } else {
    thread_.join();
  }
}

void DeviceJob::AddObserver(std::shared_ptr<JobObserver> observer) {
  std::lock_guard lock(mutex_);
  if (!started_ && observer) observers_.push_back(std::move(observer));
}

bool DeviceJob::Start() {
  {
    std::lock_guard lock(mutex_);
    if (started_) return false;
    started_ = true;
  }
  Status prepared = Prepare();
  std::lock_guard lock(mutex_);
  if (!prepared.ok()) {
    outcome_ = prepared;
    finished_ = true;
    finishedChanged_.notify_all();
    return false;
  }
  result_ = JobResult::Running;
  // The thread holds the job until its body has ended, whoever lets go of it meanwhile.
  thread_ = std::thread([self = shared_from_this()] { self->Body(); });
  return true;
}

void DeviceJob::Body() {
  {
    std::lock_guard lock(mutex_);
    runner_ = std::this_thread::get_id();
  }
  Status outcome;
  try {
    outcome = Run();
  } catch (const std::exception& failure) {
    outcome = Status::Failure(std::string("the job stopped: ") + failure.what());
  }
  JobProgress last = Progress();
  if (last.phase != JobPhase::Done) {
    last.phase = JobPhase::Done;
    last.succeeded = outcome.ok();
    Report(last);
  }
  Release(outcome);
  WriteHistory(outcome);
  {
    std::lock_guard lock(mutex_);
    outcome_ = outcome;
  }
  result_ = outcome.ok() ? JobResult::Succeeded : JobResult::Failed;  // the card is free by now
  for (const std::shared_ptr<JobObserver>& observer : observers_) observer->OnFinished(outcome);
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedChanged_.notify_all();
}

bool DeviceJob::Cancel() {
  std::lock_guard lock(mutex_);
  if (gate_ == Gate::Committed || finished_) return false;
  gate_ = Gate::Cancelled;
  return true;
}

void DeviceJob::Interrupt() {
  stopRequested_ = true;
  Cancel();
}

bool DeviceJob::Commit() {
  std::lock_guard lock(mutex_);
  if (gate_ == Gate::Cancelled) return false;
  gate_ = Gate::Committed;
  return true;
}

void DeviceJob::Wait() {
  std::unique_lock lock(mutex_);
  if (!started_ || runner_ == std::this_thread::get_id()) return;
  finishedChanged_.wait(lock, [this] { return finished_; });
}

bool DeviceJob::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

JobProgress DeviceJob::Progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

Status DeviceJob::Outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

void DeviceJob::Report(const JobProgress& progress) {
  {
    std::lock_guard lock(mutex_);
    progress_ = progress;
  }
  for (const std::shared_ptr<JobObserver>& observer : observers_) observer->OnProgress(progress);
}

// The checks of a job start on a card: no other job on this object, the interface reachable, the
// card free for this writer. Nothing is sent to the card by them.
Status CardJob::Prepare() {
  if (control_.JobRunning()) return Status::Failure(StatusKind::Busy, "another job runs on this card");
  if (reopenFirst_ && !control_.ReopenHid()) {
    return Status::Failure("opening the card's HID interface: " + DeviceText());
  }
  if (claimAs_ != nullptr && !control_.ClaimCard(claimAs_)) {
    return Status::Failure(StatusKind::Busy, control_.BusyReason());
  }
  if (!control_.AdoptJob(shared_from_this())) {
    if (claimAs_ != nullptr) control_.ReleaseCard();
    return Status::Failure(StatusKind::Busy, "another job runs on this card");
  }
  return Status::Ok();
}

// The card is free again before anyone hears that the job ended, so a job started from an observer
// finds it free.
void CardJob::Release(const Status& outcome) {
  if (!outcome.ok()) control_.NoteFailure(outcome);
  if (claimAs_ != nullptr) control_.ReleaseCard();
  control_.EndJob();
}

std::string CardJob::DeviceText() {
  std::string text;
  bool open = control_.UseHidDevice([&text](HidDevice& device) {
    text = device.LastError();
    return true;
  });
  if (!open) text = control_.platform().hid->LastError();
  return text.empty() ? "no answer" : text;
}

void CardJob::WriteExitLine(const char* thread, const std::string& path) {
  Clock& clock = *control_.platform().clock;
  std::tm local = clock.LocalTime();
  int milliseconds = static_cast<int>(clock.EpochMilliseconds() % 1000);
  char line[600];
  std::snprintf(line, sizeof(line),
                "EXIT THREAD : DOWNLOAD FIRMWARE TO %s THREAD , FILENAME : %s , TIME : %02d : %02d : %02d : %04d \n",
                thread, path.c_str(), local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
  control_.platform().debugOutput->Write(line);
}

}  // namespace torvel
