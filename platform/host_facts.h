// SPDX-License-Identifier: LGPL-2.1-or-later
// Host facts seam: what `torvelctl doctor` asks of the machine around a card, beyond talking to it —
// whether this user may open a device node (and which USB device nodes there are), which kernel drivers hold a USB
// device's interfaces, where the access rule is installed, the session's runtime directory. Every answer is read only;
// nothing here changes the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/product_ids.h"
#include "base/status.h"

namespace torvel {

// One interface of a USB device, as the kernel shows it.
struct UsbInterfaceBinding {
  std::string name;                 // "<port>:<configuration>.<interface>", "1-2:1.0"
  std::uint8_t interfaceClass = 0;  // bInterfaceClass: 0x01 audio, 0x03 HID, 0x0e video, …
  std::string driver;               // the bound kernel driver ("uvcvideo"); empty when none is bound
};

// A present USB device's node, the one libusb opens for control transfers (a card's recovery).
struct UsbDeviceNode {
  std::string port;  // the port path, "1-2.3"
  std::string node;  // "/dev/bus/usb/001/004"
};

class HostFacts {
 public:
  virtual ~HostFacts() = default;

  // Whether this user may open `node` for reading and writing, as the HID open does. A failure names
  // the node, the OS reason and who the node belongs to ("open /dev/hidraw3: Permission denied (mode
  // 0600, owner 0:0)").
  virtual Status AccessOf(const std::string& node) = 0;

  // The interfaces of the USB device at port path `port` ("1-2.3"), in interface order. Empty when
  // there is no such device or its interfaces cannot be read.
  virtual std::vector<UsbInterfaceBinding> InterfacesOf(const std::string& port) = 0;

  // The nodes of the present USB devices with vendor and product id `ids`, in the order the system
  // lists them. Empty when there are none or the devices cannot be read.
  virtual std::vector<UsbDeviceNode> UsbDeviceNodes(UsbIds ids) = 0;

  // Where the udev rule file `fileName` is installed (the first of udev's rules folders holding it);
  // empty when none holds it. The simulator, whose cards need no rule, names itself instead.
  virtual std::string InstalledRule(std::string_view fileName) = 0;

  // The session's runtime directory ($XDG_RUNTIME_DIR); nullopt when it is not set.
  virtual std::optional<std::string> RuntimeDirectory() = 0;
};

}  // namespace torvel
