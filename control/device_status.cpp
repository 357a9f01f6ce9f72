#include "control/device_status.h"

#include <cstdio>
#include <cstdlib>

#include "base/product_ids.h"
#include "control/register_map.h"

namespace torvel {
namespace {

using namespace ids;

constexpr int kVersionBlockLength = 8;

// The firmware word as the panel shows it: "%08X" byte 3 first; the FPGA version is the first digit
// pair, and day, month and year offset are parsed back from the other pairs.
void ApplyFirmwareWord(std::uint32_t word, DeviceStatus& status) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", word);
  auto pair = [&](int at) { return static_cast<int>(std::strtol(std::string(text + at, 2).c_str(), nullptr, 16)); };
  status.fpgaVersion = std::string(text, 2);
  status.firmwareDay = pair(2);
  status.firmwareMonth = pair(4);
  status.firmwareYear = 2000 + pair(6);
}

std::string DisplayPortVersion(MyUVCControl& control) {
  std::uint8_t block[kVersionBlockLength] = {};
  if (!control.ReadI2cData(block, kControllerAddress, reg::kVersion, kVersionBlockLength)) {
    std::fill(std::begin(block), std::end(block), 0);
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%03d.%03d.%03d", block[6], block[5], block[7]);
  return text;
}

}  // namespace

bool UsesExtendedStatus(int vendorId, int productId) {
  return vendorId == VID_F && (productId == PID_F01 || productId == PID_F02 || productId == PID_F03);
}

SignalStatus RefreshSignal(MyUVCControl& control) {
  SignalFormat format;
  if (UsesExtendedStatus(control.vendorId, control.productId)) {
    control.GetExtendedVideoStatus(format);
  } else {
    control.GetVideoFormatPollingRead(format);
  }
  SignalStatus signal;
  signal.locked = format.locked;
  signal.hdcp = format.hdcp;
  signal.fractionalRate = format.fractionalRate;
  signal.frameRate = format.frameRate;
  signal.width = format.width;
  // The capture format decides whether the picture is interlaced; without a running capture the
  // card's own flag stands in for it.
  int interlaceFlags = 0;
  signal.interlaced = control.GetVideoInterlaceFlags(interlaceFlags) ? interlaceFlags != 0 : format.interlaced;
  signal.height = signal.interlaced ? format.height * 2 : format.height;
  return signal;
}

DeviceStatus ReadDeviceStatus(MyUVCControl& control) {
  DeviceStatus status;
  control.GetHidManufacturerString(status.manufacturer);
  control.GetHidProductString(status.deviceName);
  std::uint32_t word = 0;
  control.GetFirmwareVer(word);
  ApplyFirmwareWord(word, status);
  status.displayPortVersion = DisplayPortVersion(control);
  if (control.vendorId == VID_F && control.productId == PID_F01) {
    std::uint8_t xo3 = 0;
    control.GetFirmwareVerFpgaXO3(xo3);
    status.xo3Version = xo3;
  }
  bool isochronous = false;
  if (control.GetTransferMode(isochronous)) status.isochronous = isochronous;
  status.vendorId = static_cast<std::uint16_t>(control.vendorId);
  status.productId = static_cast<std::uint16_t>(control.productId);
  status.signal = RefreshSignal(control);
  return status;
}

}  // namespace torvel
