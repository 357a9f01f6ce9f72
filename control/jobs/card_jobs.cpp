// SPDX-License-Identifier: LGPL-2.1-or-later
// The jobs that write an opened card, and the job slot of the control object they run on.
#include "control/jobs/card_jobs.h"

#include <chrono>

#include "base/sha256.h"
#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/jobs/edid_backups.h"
#include "control/jobs/edid_write.h"
#include "control/jobs/service_history.h"
#include "control/my_uvc_control.h"
#include "firmware/flash_layout.h"

namespace torvel {
namespace {

constexpr std::uint8_t kXo3UpdateCommand = 0xA2;
constexpr int kXo3Steps = 10;
constexpr auto kXo3StepTime = std::chrono::seconds(1);

Status Cancelled(const char* before) {
  return Status::Failure(StatusKind::Cancelled, std::string("cancelled before ") + before);
}

JobPhase PhaseOf(firmware::DownloadPhase phase) {
  switch (phase) {
    case firmware::DownloadPhase::Idle: return JobPhase::Starting;
    case firmware::DownloadPhase::FlashMode: return JobPhase::EnteringFlashMode;
    case firmware::DownloadPhase::Erasing: return JobPhase::Erasing;
    case firmware::DownloadPhase::Writing: return JobPhase::Writing;
    case firmware::DownloadPhase::Leaving: return JobPhase::LeavingFlashMode;
    case firmware::DownloadPhase::Resetting: return JobPhase::Resetting;
    case firmware::DownloadPhase::Xo3Command: return JobPhase::Xo3Command;
    case firmware::DownloadPhase::Xo3Update: return JobPhase::Xo3Update;
    case firmware::DownloadPhase::Done: return JobPhase::Done;
  }
  return JobPhase::Starting;
}

}  // namespace

const char* FlashAction(FlashTarget target) {
  switch (target) {
    case FlashTarget::DeviceImage: return "flash device image";
    case FlashTarget::Bitstream: return "flash bitstream";
    case FlashTarget::DisplayPort: return "flash DisplayPort firmware";
  }
  return "flash";
}

// --- the job slot of MyUVCControl ---

bool MyUVCControl::JobRunning() const {
  std::lock_guard lock(jobLock_);
  return jobRunning_;
}

std::shared_ptr<DeviceJob> MyUVCControl::LastJob() const {
  std::lock_guard lock(jobLock_);
  return lastJob_;
}

void MyUVCControl::WaitForJob() {
  if (std::shared_ptr<DeviceJob> job = LastJob()) job->Wait();
}

bool MyUVCControl::AdoptJob(std::shared_ptr<DeviceJob> job) {
  std::lock_guard lock(jobLock_);
  if (jobRunning_) return false;
  jobRunning_ = true;
  lastJob_ = std::move(job);
  return true;
}

void MyUVCControl::EndJob() {
  std::lock_guard lock(jobLock_);
  jobRunning_ = false;
}

bool MyUVCControl::UseHidDevice(const std::function<bool(HidDevice&)>& use) {
  std::lock_guard lock(bridgeLock_);
  if (!hidDevice_) return false;
  return use(*hidDevice_);
}

// --- FlashJob ---

std::shared_ptr<FlashJob> FlashJob::Create(MyUVCControl& control, FlashTarget target, firmware::FirmwareFile file,
                                           Options options) {
  return std::make_shared<FlashJob>(control, target, std::move(file), std::move(options));
}

FlashJob::~FlashJob() {
  std::lock_guard lock(pendingLock_);
  if (pending_) RecordHistory(*pending_);
}

// The card is held and nothing has been written: the version it runs and what it is set to, each
// read once. The firmware version goes into the line's card as its firmware before.
void FlashJob::ReadSettingsBefore() {
  std::uint32_t version = 0;
  control().GetFirmwareVer(version);
  settingsBefore_ = options_.readSettingsBefore(control());
}

void FlashJob::ReportTransfer() {
  JobProgress progress;
  progress.phase = PhaseOf(status_.phase);
  progress.percent = firmware::LoadProgress(&percent_);
  progress.bytesDone = status_.bytesWritten;
  progress.bytesTotal = status_.bytesTotal;
  progress.sector = status_.sector;
  progress.sectorCount = status_.sectorCount;
  progress.eraseBusyPolls = status_.eraseBusyPolls;
  progress.writingStartedMs = status_.writingStartedMs;
  progress.succeeded = status_.succeeded;
  Report(progress);
}

Status FlashJob::Run() {
  if (!control().HidDeviceOpen()) return Status::Failure("the card's HID interface is not open");
  bool displayPort = target_ == FlashTarget::DisplayPort;
  firmware::DownloadRequest request;
  request.startAddress = displayPort                         ? firmware::kDisplayPortAreaStart
                         : target_ == FlashTarget::Bitstream ? firmware::kBitstreamAreaStart
                                                             : firmware::kImageAreaStart;
  request.bitstream = target_ == FlashTarget::Bitstream;
  request.bytes = file_.bytes;
  request.progress = &percent_;
  request.status = &status_;
  Status failure;
  firmware::DownloadWatch watch;
  watch.failure = &failure;
  watch.onChange = [this] { ReportTransfer(); };
  watch.stopBeforeFlashMode = [this] { return !Commit(); };
  watch.stopRequested = [this] { return StopRequested(); };
  ReportTransfer();
  if (options_.readSettingsBefore) {
    if (!Commit()) return Status::Failure(StatusKind::Cancelled, "cancelled before flash mode");
    ReadSettingsBefore();
  }
  Clock& clock = *control().platform().clock;
  bool succeeded = control().UseHidDevice(
      [&](HidDevice& device) { return firmware::downloadFileToHidDevice(request, device, clock, watch); });
  WriteExitLine(displayPort ? "DISPLAYPORT" : "HID", file_.path);
  if (succeeded) return Status::Ok();
  return failure.ok() ? Status::Failure("the transfer failed") : failure;
}

void FlashJob::WriteHistory(const Status& outcome) {
  if (!options_.writeHistory) return;
  HistoryEntry entry;
  entry.action = FlashAction(target_);
  entry.card = HistoryCardOf(control());
  entry.file = HistoryFileName(file_.path);
  entry.sha256 = Sha256Hex(file_.bytes);
  entry.outcome = outcome;
  entry.details["bytes"] = file_.bytes.size();
  if (!settingsBefore_.is_null()) entry.details["settings_before"] = settingsBefore_;
  if (options_.historyAfterReturn && outcome.ok()) {
    std::lock_guard lock(pendingLock_);
    pending_ = std::move(entry);
    return;
  }
  RecordHistory(entry);
}

void FlashJob::RecordReturn(bool returned) {
  std::optional<HistoryEntry> entry;
  {
    std::lock_guard lock(pendingLock_);
    entry.swap(pending_);
  }
  if (!entry) return;
  std::uint32_t version = 0;
  if (!returned) {
    entry->details["after_reset"] = "card did not return";
  } else if (control().GetFirmwareVer(version)) {
    entry->card.firmwareAfter = control().KnownFirmwareVersion();
  } else {
    entry->details["after_reset"] = "the firmware version was not readable: " + control().LastError();
  }
  RecordHistory(*entry);
}

// --- Xo3Job ---

std::shared_ptr<Xo3Job> Xo3Job::Create(MyUVCControl& control) { return std::make_shared<Xo3Job>(control); }

Status Xo3Job::Prepare() {
  if (std::shared_ptr<DeviceJob> previous = control().LastJob()) previousPath_ = previous->FilePath();
  return CardJob::Prepare();
}

Status Xo3Job::Run() {
  if (!control().HidDeviceOpen()) return Status::Failure("the card's HID interface is not open");
  JobProgress progress;
  Report(progress);
  if (!Commit()) return Cancelled("the MachXO3 update command");
  Trace("MARLO FPGA XO3");
  progress.phase = JobPhase::Xo3Command;
  Report(progress);
  std::uint8_t command = kXo3UpdateCommand;
  Status outcome;
  if (control().WriteI2cData(&command, 1, kControllerAddress, reg::kXo3Version) != 1) {
    outcome = Status::Failure(DeviceText()).InStep("MachXO3 update command");
  }
  progress.phase = JobPhase::Xo3Update;
  Report(progress);
  for (int step = 1; step <= kXo3Steps; ++step) {
    control().platform().clock->Sleep(kXo3StepTime);
    progress.percent += 10.0;
    Report(progress);
  }
  progress.phase = JobPhase::Done;
  progress.succeeded = outcome.ok();
  progress.percent = 100.0;
  Report(progress);
  WriteExitLine("HID", previousPath_);
  return outcome;
}

void Xo3Job::WriteHistory(const Status& outcome) {
  HistoryEntry entry;
  entry.action = "MachXO3 update";
  entry.card = HistoryCardOf(control());
  entry.outcome = outcome;
  RecordHistory(entry);
}

// --- EdidWriteJob ---

std::shared_ptr<EdidWriteJob> EdidWriteJob::Create(MyUVCControl& control, int portType, const Edid& edid,
                                                   Options options) {
  return std::make_shared<EdidWriteJob>(control, portType, edid, std::move(options));
}

std::string EdidWriteJob::BackupPath() const {
  std::lock_guard lock(backupLock_);
  return backupPath_;
}

Status EdidWriteJob::Run() {
  JobProgress progress;
  progress.bytesTotal = edid_.size();
  Report(progress);
  if (!Commit()) return Cancelled("the EDID write");
  if (options_.backup) {
    std::string kept;
    if (Status backup = KeepEdidBackup(control(), portType_, &kept); !backup.ok()) {
      return Status::Failure(backup.reason() + "; nothing was written");
    }
    std::lock_guard lock(backupLock_);
    backupPath_ = kept;
  }
  progress.phase = JobPhase::WritingEdid;
  Report(progress);
  return WriteEdidChunks(control(), edid_.data(), portType_, [&](int written) {
    progress.bytesDone = static_cast<std::uint64_t>(written);
    progress.percent = written * 100.0 / static_cast<double>(edid_.size());
    Report(progress);
  });
}

void EdidWriteJob::WriteHistory(const Status& outcome) {
  HistoryEntry entry;
  entry.action = options_.restore ? "edid restore" : "edid write";
  entry.card = HistoryCardOf(control());
  entry.file = HistoryFileName(options_.fileName);
  entry.sha256 = Sha256Hex(edid_);
  entry.outcome = outcome;
  entry.details["port"] = EdidPortName(portType_);
  if (std::string backup = BackupPath(); !backup.empty()) entry.details["backup"] = backup;
  RecordHistory(entry);
}

}  // namespace torvel
