// SPDX-License-Identifier: LGPL-2.1-or-later
// What a status display shows of an open card, read the way the panel reads it: the full read right
// after an open, and the signal refresh it repeats once a second.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "control/cards/model_rules.h"
#include "control/my_uvc_control.h"
#include "control/signal_status.h"

namespace torvel {

// The firmware word of the version block, as the panel takes it apart.
struct FirmwareVersion {
  int year = 2000;
  int month = 0;
  int day = 0;
  std::string fpga = "00";  // two upper-case hex digits
};

// The firmware word (byte 0 the year offset, byte 1 the month, byte 2 the day, byte 3 the FPGA
// version) taken apart.
FirmwareVersion FirmwareFromWord(std::uint32_t word);

// The version block of the controller (register 0x02, 8 bytes) and the DisplayPort converter's
// version in it, "%03d.%03d.%03d" of bytes 6, 5 and 7.
inline constexpr int kVersionBlockLength = 8;
std::string DisplayPortVersionText(std::span<const std::uint8_t, kVersionBlockLength> block);

// A read of a status display that the card did not answer, and why.
struct FailedRead {
  std::string name;    // "firmware version", "signal status", …
  std::string reason;  // the failed step and the OS or simulator text
};

// Every value the card did not answer is nullopt, and the read is named in failedReads, so that a
// display shows it as unknown rather than as a zero the card never sent.
struct DeviceStatus {
  std::optional<std::string> manufacturer;  // nullopt when the interface does not give one
  std::optional<std::string> deviceName;
  std::optional<FirmwareVersion> firmware;
  std::optional<std::string> displayPortVersion;  // "%03d.%03d.%03d", the DisplayPort converter
  bool carriesXo3 = false;                        // only one model carries the MachXO3
  std::optional<int> xo3Version;
  std::optional<bool> isochronous;  // USB transfer mode
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::optional<SignalStatus> signal;
  std::vector<FailedRead> failedReads;  // in reading order
};

// True for the models whose signal is polled from the extended status block.
bool UsesExtendedStatus(int vendorId, int productId);

// The once-a-second refresh: the signal poll of the card's model and the interlace query, or the
// reason the card did not answer the poll (then `signal` is nullopt and no zeros stand in for it).
struct SignalReading {
  std::optional<SignalStatus> signal;
  std::string failure;
};
SignalReading ReadSignal(MyUVCControl& control);

// ReadSignal with zeros for a poll that failed, for a display that has no "unknown" to show.
SignalStatus RefreshSignal(MyUVCControl& control);

// The full read after an open: identity, versions, transfer mode and signal.
DeviceStatus ReadDeviceStatus(MyUVCControl& control);

}  // namespace torvel
