// SPDX-License-Identifier: LGPL-2.1-or-later
// Emulated kernel interfaces for tests of the Linux backends: a umockdev test bed holding the sysfs
// entries and device nodes that a capture card (or a Cypress boot loader) has, whose nodes' requests
// are answered by callbacks instead of a kernel driver.
//
// Only tests link this (target platform_testing). The process must run under `umockdev-wrapper`,
// which preloads the library that redirects /sys, /dev and the udev netlink socket to the test bed.
// The callbacks run on the test bed's own worker thread, one request at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace torvel::testing {

// The device side of one vendor HID interface. Each returns false when the device refuses the
// report; the requester then sees EPIPE, as after a stalled control request.
struct HidEndpointCallbacks {
  std::function<bool(std::span<const std::uint8_t> report)> output;  // SET_REPORT(output), id first
  // GET_REPORT(input): buffer[0] holds the report id asked for; fill the buffer with the reply.
  std::function<bool(std::span<std::uint8_t> buffer)> input;
  std::function<bool(std::span<const std::uint8_t> report)> feature;  // SET_REPORT(feature), id first
};

// The setup packet of a control request on endpoint 0.
struct ControlSetup {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
};

// The device side of endpoint 0: `data` is wLength bytes (sent data, or room for the answer).
// Returns the bytes transferred, or a negative value for a stall.
using ControlCallback = std::function<int(const ControlSetup& setup, std::span<std::uint8_t> data)>;

// A whole USB device as sysfs shows it.
struct EmulatedUsbDevice {
  std::string port;  // sysname: the port path, "1-1", "1-2.3"
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serial;  // empty: the device has no serial number attribute
  std::string manufacturer;
  std::string product;
  int deviceNumber = 2;  // on bus 1; unique per device
};

class EmulatedDevices {
 public:
  EmulatedDevices();
  ~EmulatedDevices();
  EmulatedDevices(const EmulatedDevices&) = delete;
  EmulatedDevices& operator=(const EmulatedDevices&) = delete;

  // True when the process runs under umockdev-wrapper; without it nothing here reaches the backends.
  static bool Available();

  // Adds a USB device with its device node /dev/bus/usb/001/<deviceNumber>; when `control` is
  // given, usbdevfs requests on that node (control URBs) go to it. Returns the sysfs path.
  std::string AddUsbDevice(const EmulatedUsbDevice& device, ControlCallback control = {});

  // Adds a vendor HID interface below a USB device added before: the interface, the HID device
  // (HID_ID, HID_NAME, HID_UNIQ) and its node /dev/hidraw<hidrawNumber>, whose report requests go to
  // `endpoint`. Returns the node's path.
  std::string AddHidInterface(const std::string& usbSyspath, const EmulatedUsbDevice& device, int interfaceNumber,
                              int hidrawNumber, HidEndpointCallbacks endpoint);

  // Adds a UVC function below a USB device: the video4linux node /dev/video<videoNumber> with the
  // sysfs "index" a capture node has (0) or a metadata node has (1). Returns the node's path.
  std::string AddVideoNode(const std::string& usbSyspath, int interfaceNumber, int videoNumber, int index,
                           const std::string& name);

  // Adds the sound card of a UAC function below a USB device. Returns its sysfs path.
  std::string AddSoundCard(const std::string& usbSyspath, int interfaceNumber, int cardNumber);

  // Gives interface `interfaceNumber` of a USB device its interface string (iInterface), which sysfs
  // shows as the interface's "interface" attribute. The interface is made if no Add call made it.
  void SetInterfaceString(const std::string& usbSyspath, int interfaceNumber, const std::string& text);

  // Binds interface `interfaceNumber` of a USB device to the kernel driver `driver` ("uvcvideo"): its
  // sysfs "driver" link, as the kernel makes it when the driver takes the interface.
  void BindDriver(const std::string& usbSyspath, int interfaceNumber, const std::string& driver);

  // Removes a device node from /dev while sysfs keeps its device, as a sandbox's view of /dev does.
  void HideNode(const std::string& devnode);

  // Sends a uevent ("add", "remove", …) for a device, as the kernel would on a change.
  void Uevent(const std::string& syspath, const std::string& action);

  // Removes a device and its children from sysfs (no uevent).
  void Remove(const std::string& syspath);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvel::testing
