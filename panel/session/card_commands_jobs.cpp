// SPDX-License-Identifier: LGPL-2.1-or-later
// The jobs a window starts through its CardCommands: flash, XO3, EDID write and recovery. One runs at
// a time; each ends through OnJobFinished, also a start that was refused.
#include "control/jobs/card_jobs.h"
#include "control/jobs/card_return.h"
#include "control/jobs/recovery_job.h"
#include "control/settings_catalogue.h"
#include "panel/session/card_commands.h"
#include "panel/session/device_session.h"
#include "panel/session/job_relay.h"
#include "panel/session/replug_handshake.h"

namespace torvel::panel {

void CardCommands::BeginJob() { jobRunning_ = true; }

void CardCommands::OnJobFinished(const Status& outcome) {
  jobRunning_ = false;
  if (flashRunning_ && outcome.ok()) AwaitReturnAfterFlash();
  flashRunning_ = false;
  if (!outcome.ok()) emit failed(outcome);
  emit jobFinished(outcome);
}

// The card resets at the end of a flash: the session waits for it as torvelctl does, then completes
// the flash's history line with the firmware it came back with (or that it did not come back).
// Queued before anything a listener of jobFinished asks, so a history read after the job finds it.
void CardCommands::AwaitReturnAfterFlash() {
  session_->Post([](MyUVCControl& control) {
    auto flash = std::dynamic_pointer_cast<FlashJob>(control.LastJob());
    if (!flash) return;
    flash->RecordReturn(WaitForCardToReturn(control));
  });
}

void CardCommands::StartFlash(FlashTarget target, firmware::FirmwareFile file) {
  BeginJob();
  flashRunning_ = true;
  session_->StartJob(
      [target, file = std::move(file)](MyUVCControl& control) -> std::shared_ptr<DeviceJob> {
        FlashOptions options;
        options.readSettingsBefore = ReportedSettings;  // for the history: what the card was set to
        options.historyAfterReturn = true;              // with the firmware it comes back with
        return FlashJob::Create(control, target, file, std::move(options));
      },
      *relay_);
}

void CardCommands::StartXo3() {
  BeginJob();
  session_->StartJob([](MyUVCControl& control) -> std::shared_ptr<DeviceJob> { return Xo3Job::Create(control); },
                     *relay_);
}

void CardCommands::StartEdidWrite(int port, const EdidBytes& edid, const std::string& file) {
  BeginJob();
  session_->StartJob(
      [port, edid, file](MyUVCControl& control) -> std::shared_ptr<DeviceJob> {
        EdidWriteOptions options;
        options.backup = true;  // the port's current EDID is kept before it is replaced
        options.fileName = file;
        return EdidWriteJob::Create(control, port, edid, options);
      },
      *relay_);
}

// The recovery does not use the session's card: it finds the card in its boot loader itself. It
// belongs to this object, which waits for it before the platform it uses can go.
void CardCommands::StartRecovery(const RecoveryOrder& order, std::chrono::seconds replugWait) {
  BeginJob();
  replugWait_ = replugWait;
  RecoveryRequest request;
  request.image = order.image;
  request.vendorId = order.vendorId;
  request.productId = order.productId;
  request.replugPrompt = replug_->Prompt();
  request.replugWait = replugWait;
  recovery_ = RecoveryJob::Create(platform_, std::move(request));
  recovery_->AddObserver(relay_->Observer());
  if (!recovery_->Start()) {
    Status refused = recovery_->Outcome();
    QMetaObject::invokeMethod(
        this, [this, refused] { OnJobFinished(refused); }, Qt::QueuedConnection);
  }
}

}  // namespace torvel::panel
