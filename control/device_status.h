// What a status display shows of an open card, read the way the panel reads it: the full read right
// after an open, and the signal refresh it repeats once a second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "control/my_uvc_control.h"

namespace torvel {

struct SignalStatus {
  bool locked = false;
  bool hdcp = false;
  bool interlaced = false;
  bool fractionalRate = false;
  int width = 0;
  int height = 0;     // frame lines: twice the polled field lines when interlaced
  int frameRate = 0;  // nominal, whole frames per second
  double exactFrameRate() const { return fractionalRate ? frameRate * 1000.0 / 1001.0 : frameRate; }
};

struct DeviceStatus {
  std::string manufacturer;  // empty when the card does not say
  std::string deviceName;
  int firmwareYear = 2000;   // firmware date, from the version block
  int firmwareMonth = 0;
  int firmwareDay = 0;
  std::string fpgaVersion = "00";                  // two upper-case hex digits
  std::string displayPortVersion = "000.000.000";  // the DisplayPort converter
  std::optional<int> xo3Version;                   // only the model that carries the MachXO3
  std::optional<bool> isochronous;                 // USB transfer mode; nullopt when unread
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  SignalStatus signal;
};

// True for the models whose signal is polled from the extended status block.
bool UsesExtendedStatus(int vendorId, int productId);

// The once-a-second refresh: the video-format poll of the card's model and the interlace query.
// Failed reads leave zeros, as the panel shows them.
SignalStatus RefreshSignal(MyUVCControl& control);

// The full read after an open: identity, versions, transfer mode and signal.
DeviceStatus ReadDeviceStatus(MyUVCControl& control);

}  // namespace torvel
