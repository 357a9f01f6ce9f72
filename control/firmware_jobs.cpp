// Firmware jobs of MyUVCControl: the download thread that runs a flash transfer or the MachXO3
// update, and its start.
#include <chrono>
#include <cstdio>

#include "base/trace.h"
#include "control/my_uvc_control.h"
#include "control/register_map.h"
#include "firmware/flash_layout.h"

namespace torvel {
namespace {

constexpr std::uint8_t kXo3UpdateCommand = 0xA2;
constexpr int kXo3Steps = 10;
constexpr auto kXo3StepTime = std::chrono::seconds(1);

}  // namespace

void MyUVCControl::WaitForFirmwareJob() {
  if (jobThread_.joinable() && jobThread_.get_id() != std::this_thread::get_id()) jobThread_.join();
}

int MyUVCControl::StartJob(bool displayPort) {
  if (firmwareJobActive) return 0;  // one download thread at a time
  WaitForFirmwareJob();             // the last one has ended; collect it
  if (!ReopenHid()) return 0;
  if (!ClaimCard("Firmware job")) return 0;  // held until the download thread ends
  firmwareJobActive = 1;
  if (displayPort) jobFilePath = firmware::GlobalUpdateState().Path(firmware::UpdateFile::DisplayPortImage);
  firmware::StoreProgress(progressTarget, 0.0);
  jobStatus.Reset();
  jobOutcome = firmware::JobOutcome::Running;
  firmware::GlobalUpdateState().outcome = firmware::JobOutcome::Running;
  firmware::GlobalUpdateState().downloadActive = 1;
  jobThread_ = std::thread(&MyUVCControl::RunDownloadThread, this, displayPort);
  return 1;
}

int MyUVCControl::StartFirmwareDownload(const std::string& path) {
  if (firmwareJobActive) return 0;
  jobFilePath = path;
  xo3Job = 0;
  return StartJob(false);
}

int MyUVCControl::StartDisplayPortDownload() { return StartJob(true); }

int MyUVCControl::StartXo3Update() {
  if (firmwareJobActive) return 0;
  xo3Job = 1;
  return StartJob(false);
}

// The update command, then ten one-second steps of 10 %. The card does not confirm the update; the
// job counts as done when it took the command.
bool MyUVCControl::RunXo3Sequence() {
  Trace("MARLO FPGA XO3");
  jobStatus.phase = firmware::DownloadPhase::Xo3Command;
  std::uint8_t command = kXo3UpdateCommand;
  bool commandTaken = WriteI2cData(&command, 1, kControllerAddress, reg::kXo3Version) == 1;
  if (!commandTaken) jobStatus.failedStep = "MachXO3 update command";
  jobStatus.phase = firmware::DownloadPhase::Xo3Update;
  for (int step = 1; step <= kXo3Steps; ++step) {
    platform_.clock->Sleep(kXo3StepTime);
    if (step == kXo3Steps) {  // before the progress says "done"
      jobStatus.succeeded = commandTaken;
      jobStatus.phase = firmware::DownloadPhase::Done;
      PublishOutcome(commandTaken);
    }
    firmware::StoreProgress(progressTarget, firmware::LoadProgress(progressTarget) + 10.0);
  }
  firmware::StoreProgress(progressTarget, 100.0);
  return commandTaken;
}

// Once per job: a completion step may already have taken the outcome and cleared it.
void MyUVCControl::PublishOutcome(bool succeeded) {
  firmware::JobOutcome outcome = succeeded ? firmware::JobOutcome::Succeeded : firmware::JobOutcome::Failed;
  firmware::JobOutcome running = firmware::JobOutcome::Running;
  if (!jobOutcome.compare_exchange_strong(running, outcome)) return;
  firmware::GlobalUpdateState().outcome = outcome;
}

void MyUVCControl::RunDownloadThread(bool displayPort) {
  bool succeeded = false;
  if (HidDeviceOpen()) {
    firmware::StoreProgress(progressTarget, 0.0);
    if (!displayPort && xo3Job) {
      succeeded = RunXo3Sequence();
    } else {
      firmware::DownloadRequest request;
      request.startAddress = displayPort ? firmware::kDisplayPortAreaStart
                             : bitstreamFile ? firmware::kBitstreamAreaStart
                                             : firmware::kImageAreaStart;
      request.bitstream = !displayPort && bitstreamFile;
      request.path = jobFilePath;
      request.progress = progressTarget;
      request.status = &jobStatus;
      request.onOutcome = [this](bool succeeded) { PublishOutcome(succeeded); };
      // The transfer owns the interface for its whole length: no register transfer may fall between
      // its reports, and nobody may close the handle under it.
      std::lock_guard lock(bridgeLock_);
      succeeded = hidDevice_ && firmware::downloadFileToHidDevice(request, *hidDevice_, *platform_.clock);
    }
    std::tm local = platform_.clock->LocalTime();
    int milliseconds = static_cast<int>(platform_.clock->EpochMilliseconds() % 1000);
    char line[600];
    std::snprintf(line, sizeof(line), "EXIT THREAD : DOWNLOAD FIRMWARE TO %s THREAD , FILENAME : %s , TIME : %02d : %02d : %02d : %04d \n",
                  displayPort ? "DISPLAYPORT" : "HID", jobFilePath.c_str(), local.tm_hour, local.tm_min, local.tm_sec,
                  milliseconds);
    platform_.debugOutput->Write(line);
  }
  PublishOutcome(succeeded);  // again for jobs that ended before their last step
  firmware::GlobalUpdateState().downloadActive = 0;
  ReleaseCard();  // before the flag: a job started right after finds the card free
  firmwareJobActive = 0;
}

}  // namespace torvel
