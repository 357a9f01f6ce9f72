// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's firmware jobs, as the flash targets name them.
#include "control/device_status.h"
#include "control/jobs/card_jobs.h"
#include "firmware/file_checks.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {

void CardCommands::StartImageFlash(firmware::FirmwareFile file) {
  FlashTarget target = firmware::IsBitstreamPath(file.path) ? FlashTarget::Bitstream : FlashTarget::DeviceImage;
  StartFlash(target, std::move(file));
}

bool CardCommands::CarriesXo3(int vendorId, int productId) { return torvel::CarriesXo3(vendorId, productId); }

void CardCommands::StartDisplayPortFlash(firmware::FirmwareFile file) {
  StartFlash(FlashTarget::DisplayPort, std::move(file));
}

}  // namespace torvel::panel
