// SPDX-License-Identifier: LGPL-2.1-or-later
// Device database seam: what the OS knows of the devices present, as discovery matches them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvel {

// A present device of any class.
struct PresentDevice {
  std::optional<std::string> className;         // "Camera", "MEDIA", … (nullopt: could not be read)
  std::optional<std::string> classDescription;  // "Cameras", … (nullopt: could not be read)
  std::optional<std::string> instanceId;        // "USB\VID_2E7F&PID_0F01\<serial or port>"
  std::string interfacePath;                    // empty when it could not be built
};

// A present USB device interface; its path carries "vid_vvvv&pid_pppp" in lower case.
struct UsbDeviceInterface {
  std::string path;
  std::string instanceId;
};

class DeviceDatabase {
 public:
  virtual ~DeviceDatabase() = default;

  // Every present device, in the backend's enumeration order. Empty when the database cannot be read.
  virtual std::vector<PresentDevice> PresentDevices() = 0;

  // Every present USB device interface, in enumeration order. Empty when it cannot be read.
  virtual std::vector<UsbDeviceInterface> UsbDeviceInterfaces() = 0;
};

}  // namespace torvel
