// SPDX-License-Identifier: LGPL-2.1-or-later
// The USB function behind a media device, found from the hints a media engine gives about it (a sysfs
// path, a device node, an ALSA card number), and the name the card gives that function on the bus.
#pragma once

#include <optional>
#include <string>

namespace torvel::linux_backend {

// What the engine tells about a device; any of them may be missing. The first that names a present device wins.
struct DeviceHints {
  std::string sysfsPath;        // "/sys/devices/…" or "/devices/…"
  std::string deviceNode;       // "/dev/video0", "/dev/hidraw0"
  std::optional<int> alsaCard;  // N of /sys/class/sound/cardN
};

// The USB function a device belongs to; both fields are empty when it is not on USB or is gone.
struct UsbFunction {
  std::string name;  // the interface string (iInterface), else the USB device's product string; may be empty
  std::string port;  // the USB device's port path ("1-2.3"), the order of the backends' lists
};

// Reads sysfs through libudev on each call; a hint naming nothing is skipped, not an error.
UsbFunction ResolveUsbFunction(const DeviceHints& hints);

}  // namespace torvel::linux_backend
