// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/engineering_texts.h"
#include "panel/engineering/firmware_pane.h"

#include <QAbstractButton>

#include "firmware/file_checks.h"
#include "firmware/firmware_file.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/file_choosers.h"
#include "panel/engineering/job_runner.h"
#include "panel/kit/notice_line.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

using namespace engineering;

void SetTextWhenChanged(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

}  // namespace

FirmwarePane::FirmwarePane(const PaneContext& context) : QObject(&context.dialog), context_(context) {
  auto on = [this](int id, void (FirmwarePane::*handler)()) {
    connect(static_cast<QAbstractButton*>(context_.Control(id)), &QAbstractButton::clicked, this, handler);
  };
  on(kBurnButton, &FirmwarePane::BurnImageFile);
  on(kXo3Button, &FirmwarePane::BurnXo3);
  on(kDisplayPortBurnButton, &FirmwarePane::BurnDisplayPortImage);
}

void FirmwarePane::UpdateEnabling(bool usable) {
  context_.Control(kXo3Button)->setEnabled(usable);
  context_.Control(kBurnButton)->setEnabled(usable && context_.files.Chosen(kFpgaChooser));
  context_.Control(kDisplayPortBurnButton)->setEnabled(usable && context_.files.Chosen(kDisplayPortChooser));
  SetTextWhenChanged(context_.Field(kFpgaField), usable ? context_.files.Path(kFpgaChooser) : QString());
}

void FirmwarePane::BurnImageFile() {
  if (context_.jobs.busy()) return;
  // Read once and judged as every front end judges it; the job writes these very bytes.
  firmware::FirmwareFile file;
  std::string path = context_.files.Path(kFpgaChooser).toStdString();
  if (Status checked = firmware::ReadFirmwareFile(path, firmware::FlashKindOfPath(path), file); !checked.ok()) {
    context_.notice.ShowFailure(QString::fromStdString(checked.reason()));
    context_.Message(EngineeringText::tr("The file data is incorrect !"));
    return;
  }
  if (!context_.holdsCard()) return;
  context_.jobs.Launch(JobKind::Firmware, "FPGA", [this, file] { context_.commands.StartImageFlash(file); });
}

// Only the one model that carries the XO3 has the update; on any other the button does nothing.
void FirmwarePane::BurnXo3() {
  if (context_.jobs.busy() || !context_.holdsCard()) return;
  if (!CardCommands::CarriesXo3(context_.target.vendorId, context_.target.productId)) return;
  context_.jobs.Launch(JobKind::Firmware, "FPGA", [this] { context_.commands.StartXo3(); });
}

void FirmwarePane::BurnDisplayPortImage() {
  if (context_.jobs.busy()) return;
  std::string path = context_.files.Path(kDisplayPortChooser).toStdString();
  if (!firmware::HasExtension(path, ".BIN")) {
    context_.Message(EngineeringText::tr("The binary file is incorrect !"));
    return;
  }
  firmware::FirmwareFile file;
  if (Status checked = firmware::ReadFirmwareFile(path, firmware::FirmwareKind::DisplayPort, file); !checked.ok()) {
    context_.notice.ShowFailure(QString::fromStdString(checked.reason()));
    context_.Message(EngineeringText::tr("The binary file is incorrect !"));
    return;
  }
  if (!context_.holdsCard()) return;
  context_.jobs.Launch(JobKind::Firmware, "DisplayPort",
                       [this, file] { context_.commands.StartDisplayPortFlash(file); });
}

}  // namespace torvel::panel
