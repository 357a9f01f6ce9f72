// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/status_texts.h"

#include <cmath>

#include "base/text.h"
#include "control/device_status.h"

namespace torvel::panel {
namespace {

constexpr int kFullBar = 100;
constexpr const char* kNoSignal = QT_TRANSLATE_NOOP("MainWindow", ": No Signal");

}  // namespace

std::string StringValueText(const std::string& text) { return ": " + text; }

std::string FirmwareText(std::uint32_t firmwareWord) {
  FirmwareVersion version = FirmwareFromWord(firmwareWord);
  return Format(": %04d.%02d.%02d", version.year, version.month, version.day);
}

std::string VersionsText(std::uint32_t firmwareWord, std::span<const std::uint8_t, kVersionBlockBytes> versionBlock,
                         std::optional<int> xo3Version) {
  std::string fpga = FirmwareFromWord(firmwareWord).fpga;
  std::string displayPort = DisplayPortVersionText(versionBlock);
  if (xo3Version) return Format(": %s / %s / %d", fpga.c_str(), displayPort.c_str(), *xo3Version);
  return Format(": %s / %s", fpga.c_str(), displayPort.c_str());
}

std::string ResolutionText(const SignalStatus& signal) {
  if (!signal.locked) return kNoSignal;
  return Format(signal.interlaced ? ": %d x %d i" : ": %d x %d p", signal.width, signal.height);
}

std::string FrameRateText(const SignalStatus& signal) {
  if (!signal.locked) return kNoSignal;
  if (signal.fractionalRate) return Format(": %.2f fps", signal.exactFrameRate());
  return Format(": %d fps", signal.frameRate);
}

std::string HdcpText(const SignalStatus& signal) {
  return signal.hdcp ? QT_TRANSLATE_NOOP("MainWindow", ": Yes") : QT_TRANSLATE_NOOP("MainWindow", ": No");
}

std::string SignalText(const SignalStatus& signal) {
  return signal.locked ? QT_TRANSLATE_NOOP("MainWindow", ": Signal Lock") : kNoSignal;
}

std::string IdsText(int vendorId, int productId) { return Format(": %04X, %04X", vendorId, productId); }

int LevelBarPosition(double levelDb) {
  double position = std::trunc(levelDb + kFullBar);
  if (!(position > 0)) return 0;  // also a level that is not a number
  return position < kFullBar ? static_cast<int>(position) : kFullBar;
}

}  // namespace torvel::panel
