// SPDX-License-Identifier: LGPL-2.1-or-later
// The recovery flow as a job: find the FX3 device (waiting for a replug where it must be replugged),
// hold the card, then boot loader (RAM load, restart, flash job on the restarted card) or flash
// programmer (SPI flash). Every failure names its step and what the device or the OS answered.
#include "control/jobs/recovery_job.h"

#include <algorithm>
#include <cstdio>

#include "base/product_ids.h"
#include "base/sha256.h"
#include "base/trace.h"
#include "control/jobs/card_jobs.h"
#include "control/jobs/service_history.h"
#include "control/my_uvc_control.h"
#include "firmware/file_checks.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"
#include "firmware/fx3_device.h"
#include "firmware/fx3_image.h"

namespace torvel {
namespace {

namespace fw = firmware;

constexpr auto kRestartStep = std::chrono::seconds(1);

// Hands the restarted card's flash progress on as the recovery's own.
class FlashStepFeed : public JobObserver {
 public:
  explicit FlashStepFeed(std::function<void(const JobProgress&)> forward) : forward_(std::move(forward)) {}
  void OnProgress(const JobProgress& progress) override { forward_(progress); }

 private:
  std::function<void(const JobProgress&)> forward_;
};

}  // namespace

// One run of the flow: the control object that holds the card, its FX3 device and the progress.
class RecoveryJob::Flow {
 public:
  Flow(RecoveryJob& job, fw::Fx3Device& fx3) : job_(job), request_(job.request_), owner_(job.platform_), fx3_(fx3) {
    owner_.MarkCreated();
    progress_.phase = JobPhase::CheckingImage;  // as the job reported it
  }
  ~Flow() { owner_.Close(); }

  Status Run();

 private:
  Status FindDevice();
  Status AwaitReplug();
  Status ThroughBootLoader();
  Status ThroughFlashProgrammer();
  Status WriteFlashOfRestartedCard();

  void Phase(JobPhase phase) {
    progress_.phase = phase;
    job_.Report(progress_);
  }
  void Percent(double percent) {
    progress_.percent = percent;
    job_.Report(progress_);
  }
  // A failure of the current step, the device object closed.
  Status Fail(const std::string& detail) {
    fx3_.Close();
    return Status::Failure(std::string(PhaseName(progress_.phase)) + ": " + detail);
  }
  Status DownloadFailed(fw::Fx3Result result) {
    Trace("Error: Firmware download failed unexpectedly with error code: %d", static_cast<int>(result));
    Percent(0.0);
    return Fail("the download ended with code " + std::to_string(static_cast<int>(result)));
  }

  RecoveryJob& job_;
  const RecoveryRequest& request_;
  MyUVCControl owner_;
  fw::Fx3Device& fx3_;
  JobProgress progress_;
};

// A device that must be re-plugged: the user is asked, then the flow waits, up to the replug time
// limit, for it to come back as a boot loader or flash programmer. A prompt that returns at once
// (no user at hand, or none set) is not taken for a replug that was done.
Status RecoveryJob::Flow::AwaitReplug() {
  Phase(JobPhase::WaitingForReplug);
  fx3_.Close();  // let go of the device that is about to leave
  // Subscribed before the prompt: a card replugged while the prompt is up counts ("replug, then OK").
  std::unique_ptr<UsbHotplugSubscription> hotplug = job_.platform_.hotplug->Subscribe();
  if (request_.replugPrompt && !request_.replugPrompt()) {  // "Please manually unplug and plug the USB device !"
    return Status::Failure(StatusKind::Cancelled, "cancelled while waiting for the card to be replugged");
  }
  bool back = fx3_.WaitForArrival(*hotplug, request_.replugWait);
  if (fx3_.DeviceCount() == 0) {
    Trace("Error: Cannot found Cypress USB Device !\n");
    return Fail("the card did not come back as a Cypress FX3 device");
  }
  if (!back) {
    auto seconds = static_cast<unsigned>(request_.replugWait.count());
    Trace("Error: Cypress USB Device was not plugged in again within %u s !\n", seconds);
    return Status::Failure(std::string(PhaseName(progress_.phase)) + " (it did not come back within " +
                           std::to_string(seconds) + " s)");
  }
  return Status::Ok();
}

// Opens the Cypress device; a device that must be re-plugged is waited for first.
Status RecoveryJob::Flow::FindDevice() {
  Phase(JobPhase::FindingDevice);
  if (fx3_.DeviceCount() == 0) {
    Trace("Error: Cannot found Cypress USB Device !\n");
    return Fail("no Cypress FX3 device on the bus");
  }
  if (fx3_.Open(0)) {
    std::uint16_t product = fx3_.ProductId();
    std::string ids = IdsText({fx3_.VendorId(), product});
    if (fx3_.VendorId() != kCypressVendorId) return Fail("not a Cypress device: " + ids);
    if (product == ids::PID_CY80) {
      if (Status back = AwaitReplug(); !back.ok()) {
        fx3_.Close();
        return back;
      }
      Phase(JobPhase::FindingDevice);
    } else if (product != kFx3BootLoaderProductId && product != kFx3FlashProgrammerProductId) {
      return Fail("neither boot loader nor flash programmer: " + ids);
    }
  }
  fx3_.Close();
  if (!fx3_.Open(0)) {
    Trace("Error: Cannot open Cypress USB Device !\n");
    return Fail("the Cypress FX3 device cannot be opened");
  }
  return Status::Ok();
}

// The restarted card, opened by the ids its RAM firmware gives it, gets the image into its flash.
// Recovery counts only when that job really wrote the flash. The card is opened and its job started
// as the flat API would, with the same trace lines.
Status RecoveryJob::Flow::WriteFlashOfRestartedCard() {
  Phase(JobPhase::OpeningRestartedCard);
  auto vendorId = request_.vendorId, productId = request_.productId;
  MyUVCControl card(job_.platform_);
  card.MarkCreated();
  Trace("QZUVC_OPEN_DEVICE VendorID : [%08X], ProductID : [%08X] \n", vendorId, productId);
  bool opened = card.OpenByIds(static_cast<int>(vendorId), static_cast<int>(productId)) == 1;
  if (!opened) Trace("QZUVC_RS_DEVICE_CREATE_FAILED 1");
  if (opened && card.SelectHidTag(static_cast<int>(productId)) == 0) {
    Trace("QZUVC_RS_DEVICE_CREATE_FAILED 2");
    opened = false;
  }
  if (!opened) {
    Trace("QZUVC_OPEN_DEVICE fail ! => VendorID : %d, ProductID : %d\n", static_cast<int>(vendorId),
          static_cast<int>(productId));
    return Fail("no card with the ids " +
                ModelName({static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId)}) +
                " came back");
  }
  card.ReopenHid();
  owner_.LendCardHold(card);  // the same card, held since the boot loader was found
  job_.SetRestartedCard(HistoryCardOf(card));
  FlashOptions options;
  options.writeHistory = false;  // the recovery's line tells the whole action
  auto flash = FlashJob::Create(card, FlashTarget::DeviceImage, request_.image, std::move(options));
  // The flash job's phases are the recovery's from here on; its end is not yet the recovery's.
  flash->AddObserver(std::make_shared<FlashStepFeed>([this](const JobProgress& step) {
    JobPhase phase = progress_.phase;
    progress_ = step;
    if (step.phase == JobPhase::Starting || step.phase == JobPhase::Done) progress_.phase = phase;
    job_.Report(progress_);
  }));
  job_.SetFlashStep(flash);
  unsigned traceId = TraceId(&card);
  Trace("QZUVC_DOWNLOAD_OUR_FIRMWARE [%08X] , pszFileName : %s \n", traceId, request_.image.path.c_str());
  Status outcome;
  if (!flash->Start()) {
    outcome = flash->Outcome();
  } else {
    flash->Wait();
    outcome = flash->Outcome();
  }
  job_.SetFlashStep(nullptr);
  Trace("QZUVC_CLOSE_DEVICE [%08X] \n", traceId);
  card.Close();
  fx3_.Close();
  if (outcome.ok()) return outcome;
  return Status::Failure(outcome.kind(), "writing the card's flash: " + outcome.reason());
}

Status RecoveryJob::Flow::ThroughBootLoader() {
  if (job_.StopRequested()) {
    fx3_.Close();
    return Status::Failure(StatusKind::Cancelled,
                           "stopped before the image was loaded into RAM: the card waits in its boot loader as it was");
  }
  Phase(JobPhase::LoadingRam);
  if (!fx3_.IsBootLoaderRunning()) {
    Trace("Error: Bootloader is not running !\n");
    return Fail("the boot loader does not answer");
  }
  Percent(0.1);
  fw::Fx3Result result = fx3_.DownloadFirmware(request_.image.bytes, fw::Fx3Medium::Ram);
  if (result != fw::Fx3Result::Success) return DownloadFailed(result);
  Trace("Info : Programming to %s completed\n", "RAM");
  // The controller restarts from RAM and comes back with the card's own ids: about nine seconds.
  Phase(JobPhase::WaitingForRestart);
  int tenths = 2;
  Percent(0.2);
  while (tenths <= 10 && !job_.StopRequested()) {
    job_.platform_.clock->Sleep(kRestartStep);
    ++tenths;
    Percent(tenths / 10.0);
  }
  if (job_.StopRequested()) {
    fx3_.Close();
    return Status::Failure(StatusKind::Cancelled,
                           "stopped once the card ran the image from RAM: its flash is as it was, and it runs the "
                           "image until it restarts");
  }
  return WriteFlashOfRestartedCard();
}

Status RecoveryJob::Flow::ThroughFlashProgrammer() {
  Phase(JobPhase::WritingSpiFlash);
  fw::Fx3Result result = fx3_.DownloadFirmware(request_.image.bytes, fw::Fx3Medium::SpiFlash);
  if (result != fw::Fx3Result::Success) return DownloadFailed(result);
  Trace("Info : Programming to %s completed\n", "SPI");
  Percent(100.0);
  fx3_.Close();
  return Status::Ok();
}

// The card is held from the moment its boot loader is found until the flow ends. Until then nothing
// was sent to it, so the job may still be cancelled.
Status RecoveryJob::Flow::Run() {
  if (Status found = FindDevice(); !found.ok()) return found;
  if (!owner_.ClaimCard({fx3_.PortPath(), {}}, "QZUVC_RECOVER_GOOD_FIRMWARE")) {
    fx3_.Close();
    return Status::Failure(StatusKind::Busy, owner_.BusyReason());
  }
  if (!job_.Commit()) {
    fx3_.Close();
    return Status::Failure(StatusKind::Cancelled, "cancelled before the boot loader was asked anything");
  }
  switch (fx3_.ProductId()) {
    case kFx3BootLoaderProductId: return ThroughBootLoader();
    case kFx3FlashProgrammerProductId: return ThroughFlashProgrammer();
    default: return Fail("the device changed its identity");
  }
}

void RecoveryJob::Interrupt() {
  DeviceJob::Interrupt();
  std::lock_guard lock(flashStepLock_);
  if (flashStep_) flashStep_->Interrupt();
}

void RecoveryJob::SetFlashStep(std::shared_ptr<DeviceJob> step) {
  std::lock_guard lock(flashStepLock_);
  flashStep_ = std::move(step);
  if (flashStep_ && StopRequested()) flashStep_->Interrupt();
}

std::shared_ptr<RecoveryJob> RecoveryJob::Create(Platform& platform, RecoveryRequest request) {
  return std::make_shared<RecoveryJob>(platform, std::move(request));
}

Status RecoveryJob::Prepare() {
  if (!IsUsbId(request_.vendorId) || !IsUsbId(request_.productId)) {
    return Status::Failure(StatusKind::InvalidInput, "the card's vendor and product id are needed, each 0001 to FFFF");
  }
  if (Status image = fw::JudgeRecoveryImage(request_.image); !image.ok()) {
    return Status::Failure(StatusKind::InvalidInput, image.reason());
  }
  return Status::Ok();
}

Status RecoveryJob::Run() {
  JobProgress start;
  start.phase = JobPhase::CheckingImage;
  Report(start);
  if (!platform_.usbControl) {
    Trace("Error: Failed to create Cypress USB Device\n");
    return Status::Failure("finding the card's Cypress FX3 device: this platform has no USB control");
  }
  fw::Fx3Device fx3(*platform_.usbControl, *platform_.clock);
  return Flow(*this, fx3).Run();
}

void RecoveryJob::SetRestartedCard(HistoryCard card) {
  std::lock_guard lock(flashStepLock_);
  restartedCard_ = std::move(card);
}

// The card has no serial while it waits in its boot loader: the history names it by its ids, or as
// it came back from its RAM start when it did.
void RecoveryJob::WriteHistory(const Status& outcome) {
  HistoryEntry entry;
  entry.action = "recovery";
  {
    std::lock_guard lock(flashStepLock_);
    entry.card = restartedCard_;
  }
  if (entry.card.model.empty()) {
    entry.card.model =
        IdsText({static_cast<std::uint16_t>(request_.vendorId), static_cast<std::uint16_t>(request_.productId)});
  }
  entry.file = HistoryFileName(request_.image.path);
  entry.sha256 = Sha256Hex(request_.image.bytes);
  entry.outcome = outcome;
  RecordHistory(entry);
}

}  // namespace torvel
