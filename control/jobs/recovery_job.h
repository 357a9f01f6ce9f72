// SPDX-License-Identifier: LGPL-2.1-or-later
// Recovery of a card whose firmware is broken and that waits as a Cypress FX3 device: the image is
// loaded into the controller's RAM through its boot loader, the card restarts with its own ids and
// its flash is written with an ordinary FlashJob — or, with the flash programmer running, the image
// goes straight into the SPI flash. Thread rules and the observer contract are DeviceJob's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "control/jobs/device_job.h"
#include "control/jobs/service_history.h"
#include "firmware/firmware_file.h"
#include "platform/platform.h"

namespace torvel {

struct RecoveryRequest {
  // The image as firmware::ReadRecoveryImage read and checked it: the RAM load and the flash write both send
  // these bytes, whatever happens to the file meanwhile. Judged again at the start.
  firmware::FirmwareFile image;
  std::uint32_t vendorId = 0;  // the ids the card has once it runs the image
  std::uint32_t productId = 0;
  // A card that must be unplugged and plugged in again: the prompt is asked on the job's thread
  // (false gives up), then the job waits up to replugWait for the card to come back. An empty prompt
  // only waits.
  std::function<bool()> replugPrompt;
  std::chrono::seconds replugWait{60};
};

class RecoveryJob : public DeviceJob {
 public:
  static std::shared_ptr<RecoveryJob> Create(Platform& platform, RecoveryRequest request);
  RecoveryJob(Platform& platform, RecoveryRequest request) : platform_(platform), request_(std::move(request)) {}

  std::string FilePath() const override { return request_.image.path; }
  // Stops before loading the RAM, or once the card runs the image from RAM before its flash is
  // written, or hands the request to the flash step (which stops after its page under way). A write
  // through the flash programmer runs to its end.
  void Interrupt() override;

 protected:
  Status Prepare() override;
  Status Run() override;
  void WriteHistory(const Status& outcome) override;

 private:
  class Flow;

  // The flash job on the restarted card while it runs, so that an interrupt reaches it.
  void SetFlashStep(std::shared_ptr<DeviceJob> step);
  // The restarted card as the history names it (its serial and port), for the recovery's line.
  void SetRestartedCard(HistoryCard card);

  Platform& platform_;
  RecoveryRequest request_;
  std::mutex flashStepLock_;  // guards the two below
  std::shared_ptr<DeviceJob> flashStep_;
  HistoryCard restartedCard_;
};

}  // namespace torvel
