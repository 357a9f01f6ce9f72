// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/engineering_texts.h"
#include "panel/engineering/recovery_pane.h"

#include <QAbstractButton>

#include "base/product_ids.h"
#include "firmware/file_checks.h"
#include "firmware/firmware_file.h"
#include "firmware/flash_layout.h"
#include "firmware/fx3_image.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/file_choosers.h"
#include "panel/engineering/job_runner.h"
#include "panel/engineering/register_fields.h"
#include "panel/kit/notice_line.h"
#include "panel/session/card_commands.h"
#include "panel/session/replug_handshake.h"

namespace torvel::panel {
namespace {

using namespace engineering;

constexpr auto kSecond = std::chrono::seconds(1);

// The recovery-image rule with the dialog's own smallest size (102400 bytes), on the bytes read once.
// Empty when the image may be used; `image` then holds the bytes the recovery sends.
std::string RecoveryImageProblem(const std::string& path, firmware::FirmwareFile& image) {
  return firmware::ReadRecoveryImage(path, image, firmware::kEngineeringDialogRecoveryImage).reason();
}

}  // namespace

RecoveryPane::RecoveryPane(const PaneContext& context) : QObject(&context.dialog), context_(context) {
  connect(static_cast<QAbstractButton*>(context_.Control(kRecoverButton)), &QAbstractButton::clicked, this,
          &RecoveryPane::Recover);
  connect(&context_.files, &FileChoosers::chosen, this, [this](int chooser) {
    if (chooser == kRecoveryChooser) context_.Control(kRecoverButton)->setEnabled(true);
  });
  connect(&context_.commands.replug(), &ReplugHandshake::asked, this, &RecoveryPane::AskForReplug);
  connect(&context_.jobs, &JobRunner::progressed, this, [this](const JobProgress& progress) {
    if (progress.phase != JobPhase::WaitingForReplug) StopCountdown();
  });
  connect(&context_.jobs, &JobRunner::ended, this, [this](JobKind kind, const Status&) {
    if (kind != JobKind::Recovery) return;
    StopCountdown();
    context_.Control(kRecoverButton)->setEnabled(true);
  });
  countdown_.setInterval(kSecond);
  connect(&countdown_, &QTimer::timeout, this, &RecoveryPane::ShowCountdown);
}

void RecoveryPane::Recover() {
  if (context_.jobs.busy()) return;
  firmware::FirmwareFile image;
  if (std::string problem = RecoveryImageProblem(context_.files.Path(kRecoveryChooser).toStdString(), image);
      !problem.empty()) {
    context_.notice.ShowFailure(QString::fromStdString(problem));
    context_.Message(EngineeringText::tr("The recover image file data is incorrect !"));
    return;
  }
  std::uint32_t vendorId = ParseHexField(context_.Field(kVendorField)->text());
  std::uint32_t productId = ParseHexField(context_.Field(kProductField)->text());
  if (!IsUsbId(vendorId) || !IsUsbId(productId)) {
    context_.Message(EngineeringText::tr("The vender ID　or product ID is incorrect !"));
    return;
  }
  context_.Control(kRecoverButton)->setEnabled(false);
  context_.target.vendorId = static_cast<int>(vendorId);
  context_.target.productId = static_cast<int>(productId);
  RecoveryOrder order{std::move(image), vendorId, productId};
  context_.jobs.Launch(JobKind::Recovery, "FPGA", [this, order] { context_.commands.StartRecovery(order); });
}

// The recovery's thread waits for the answer; the wait for the card starts once it is given.
void RecoveryPane::AskForReplug() {
  context_.notice.ShowNotice(EngineeringText::tr("Unplug the card and plug it in again"));
  MessageRequest request{EngineeringText::tr("Please manually unplug and plug the USB device !"),
                         EngineeringText::tr("Remove & Insert"), QMessageBox::Ok};
  bool replugged = CurrentPrompter().Message(&context_.dialog, request) == QMessageBox::Ok;
  context_.commands.replug().Answer(replugged);
  if (!replugged || !context_.jobs.busy()) return;
  secondsLeft_ = static_cast<int>(context_.commands.replugWait().count());
  ShowCountdown();
  countdown_.start();
}

void RecoveryPane::ShowCountdown() {
  context_.notice.ShowNotice(EngineeringText::tr("Waiting for the card to be replugged: %1 s left").arg(secondsLeft_));
  if (secondsLeft_ > 0) --secondsLeft_;
}

void RecoveryPane::StopCountdown() {
  if (!countdown_.isActive()) return;
  countdown_.stop();
  context_.notice.Clear();
}

}  // namespace torvel::panel
