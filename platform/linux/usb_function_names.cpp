// SPDX-License-Identifier: LGPL-2.1-or-later
// libudev finds the device a hint names and walks up to its USB interface and USB device, whose
// sysfs attributes hold the strings the card reports to the host.
#include "platform/linux/usb_function_names.h"

#include <libudev.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace torvel::linux_backend {
namespace {

using UdevPtr = std::unique_ptr<udev, decltype(&udev_unref)>;
using DevicePtr = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

DevicePtr Own(udev_device* device) { return DevicePtr(device, udev_device_unref); }

DevicePtr FromSysfsPath(udev* context, std::string path) {
  if (path.empty()) return Own(nullptr);
  // PulseAudio gives the path below /sys; libudev wants the whole one.
  if (!path.starts_with("/sys/")) path = "/sys" + path;
  return Own(udev_device_new_from_syspath(context, path.c_str()));
}

DevicePtr FromDeviceNode(udev* context, const std::string& node) {
  if (node.empty()) return Own(nullptr);
  struct stat info {};
  if (stat(node.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
    if (DevicePtr device = Own(udev_device_new_from_devnum(context, 'c', info.st_rdev))) return device;
  }
  // A node that cannot be stat'ed as a device (gone, or a sandbox's view of /dev) still names a
  // video4linux or hidraw device by its file name.
  std::string name = std::filesystem::path(node).filename();
  for (const char* subsystem : {"video4linux", "hidraw"}) {
    if (DevicePtr device = Own(udev_device_new_from_subsystem_sysname(context, subsystem, name.c_str()))) return device;
  }
  return Own(nullptr);
}

DevicePtr FromAlsaCard(udev* context, std::optional<int> card) {
  if (!card || *card < 0) return Own(nullptr);
  return Own(udev_device_new_from_subsystem_sysname(context, "sound", ("card" + std::to_string(*card)).c_str()));
}

std::string Sysattr(udev_device* device, const char* name) {
  const char* value = device != nullptr ? udev_device_get_sysattr_value(device, name) : nullptr;
  return value != nullptr ? value : "";
}

}  // namespace

UsbFunction ResolveUsbFunction(const DeviceHints& hints) {
  UdevPtr context(udev_new(), udev_unref);
  if (!context) return {};
  DevicePtr device = FromSysfsPath(context.get(), hints.sysfsPath);
  if (!device) device = FromDeviceNode(context.get(), hints.deviceNode);
  if (!device) device = FromAlsaCard(context.get(), hints.alsaCard);
  if (!device) return {};
  // Both ancestors are owned by `device`. A UVC node and a UAC card hang below their function's
  // control interface, whose iInterface string is the function's name.
  udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
  if (usbDevice == nullptr) return {};
  udev_device* interface = udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_interface");
  UsbFunction function;
  function.name = Sysattr(interface, "interface");
  if (function.name.empty()) function.name = Sysattr(usbDevice, "product");
  const char* port = udev_device_get_sysname(usbDevice);
  function.port = port != nullptr ? port : "";
  return function;
}

}  // namespace torvel::linux_backend
