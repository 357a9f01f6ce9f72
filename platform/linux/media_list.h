// SPDX-License-Identifier: LGPL-2.1-or-later
// The order and the names of the Linux media backend's device lists: by USB port path, so that the
// k-th card is the same card here and in the HID and device-database lists; each device named by its
// USB function as the card reports it, the audio ones as numbered wave-ins (the form the capture
// graphs search for).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/linux/usb_function_names.h"
#include "platform/media_devices.h"

namespace torvel::linux_backend {

// A device as the media engine announced it, with the USB function found behind it.
struct AnnouncedDevice {
  std::string displayName;  // the engine's name; kept for a device with no USB function name
  UsbFunction function;
};

struct ListEntry {
  std::size_t announced;  // index into the announced devices
  std::string friendlyName;
};

// The announced devices in list order: by port path (devices not on USB after the cards, in the order
// announced), named by their function, else their display name. A card's audio function becomes
// "<name>, Analog WaveIn (#NN)", NN counting the cards whose function has that name.
std::vector<ListEntry> ArrangeMediaList(const std::vector<AnnouncedDevice>& announced, MediaCategory category);

}  // namespace torvel::linux_backend
