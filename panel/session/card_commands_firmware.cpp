// The engineering dialog's firmware jobs, as the flash targets name them.
#include "control/card_jobs.h"
#include "control/device_status.h"
#include "firmware/file_checks.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {

void CardCommands::StartImageFlash(const std::string& path) {
  StartFlash(firmware::IsBitstreamPath(path) ? FlashTarget::Bitstream : FlashTarget::DeviceImage, path);
}

bool CardCommands::CarriesXo3(int vendorId, int productId) { return torvel::CarriesXo3(vendorId, productId); }

void CardCommands::StartDisplayPortFlash(const std::string& path) { StartFlash(FlashTarget::DisplayPort, path); }

}  // namespace torvel::panel
