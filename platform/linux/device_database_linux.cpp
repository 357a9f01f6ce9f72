// SPDX-License-Identifier: LGPL-2.1-or-later
// Device database on Linux: libudev's view of sysfs. A video capture node of a USB device is a
// "Camera"; every USB device is a USB device interface. On a machine without udev or a USB bus the
// lists are empty.
#include <libudev.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/linux/linux_backends.h"
#include "platform/linux/port_path_order.h"

namespace torvel::linux_backend {
namespace {

using UdevPtr = std::unique_ptr<udev, decltype(&udev_unref)>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)>;
using DevicePtr = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

struct UsbIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string instanceId;  // USB\VID_VVVV&PID_PPPP\<serial or port path>
};

std::optional<std::uint16_t> HexSysattr(udev_device* device, const char* name) {
  const char* text = udev_device_get_sysattr_value(device, name);
  if (text == nullptr) return std::nullopt;
  std::uint16_t value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value, 16);
  if (error != std::errc() || stop == text) return std::nullopt;
  return value;
}

// The identity of a usb_device node; nullopt when its ids cannot be read (it is going away).
std::optional<UsbIdentity> IdentityOf(udev_device* usbDevice) {
  std::optional<std::uint16_t> vendorId = HexSysattr(usbDevice, "idVendor");
  std::optional<std::uint16_t> productId = HexSysattr(usbDevice, "idProduct");
  if (!vendorId || !productId) return std::nullopt;
  // A serial number names the card across ports; without one the port path ("1-1.2") does.
  const char* serial = udev_device_get_sysattr_value(usbDevice, "serial");
  const char* last = (serial != nullptr && *serial != '\0') ? serial : udev_device_get_sysname(usbDevice);
  char ids[32];
  std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X\\", *vendorId, *productId);
  return UsbIdentity{*vendorId, *productId, std::string(ids) + (last != nullptr ? last : "")};
}

// Which video4linux nodes capture video. udevd's v4l_id records the capabilities when it runs, and
// that is authoritative; without udevd (containers, early boot) the sysfs "index" attribute stands
// in: a UVC function's capture node is index 0, its metadata node index 1.
bool IsCaptureNode(udev_device* node) {
  const char* sysname = udev_device_get_sysname(node);
  if (sysname == nullptr || std::strncmp(sysname, "video", 5) != 0) return false;
  const char* capabilities = udev_device_get_property_value(node, "ID_V4L_CAPABILITIES");
  if (capabilities != nullptr) return std::strstr(capabilities, ":capture:") != nullptr;
  const char* index = udev_device_get_sysattr_value(node, "index");
  return index != nullptr && std::strcmp(index, "0") == 0;
}

// Calls visit for every device the configured enumeration finds, in udev's (syspath) order, which
// puts "1-10" before "1-2"; the lists are put in port order afterwards.
void ForEachDevice(udev* context, const std::function<void(udev_enumerate*)>& configure,
                   const std::function<void(udev_device*)>& visit) {
  EnumeratePtr enumerate(udev_enumerate_new(context), udev_enumerate_unref);
  if (!enumerate) return;
  configure(enumerate.get());
  if (udev_enumerate_scan_devices(enumerate.get()) < 0) return;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    DevicePtr device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)), udev_device_unref);
    if (device) visit(device.get());
  }
}

// A found entry with the port path ("1-2") of its USB device, for ordering the list.
template <typename Entry>
struct AtPort {
  std::string port;
  Entry entry;
};

// By port path, so that position k is the same card here and in the HID backend's list; entries of
// one port keep udev's order.
template <typename Entry>
std::vector<Entry> InPortOrder(std::vector<AtPort<Entry>> found) {
  std::stable_sort(found.begin(), found.end(),
                   [](const AtPort<Entry>& a, const AtPort<Entry>& b) { return PortPathLess(a.port, b.port); });
  std::vector<Entry> entries;
  entries.reserve(found.size());
  for (AtPort<Entry>& item : found) entries.push_back(std::move(item.entry));
  return entries;
}

std::string SysnameOf(udev_device* device) {
  const char* sysname = udev_device_get_sysname(device);
  return sysname != nullptr ? sysname : "";
}

class UdevDeviceDatabase final : public DeviceDatabase {
 public:
  // Video capture nodes of USB devices only: discovery looks for cards among the cameras, and no
  // other class of present device is asked for.
  std::vector<PresentDevice> PresentDevices() override {
    std::vector<AtPort<PresentDevice>> found;
    UdevPtr context(udev_new(), udev_unref);
    if (!context) return {};
    auto configure = [](udev_enumerate* e) { udev_enumerate_add_match_subsystem(e, "video4linux"); };
    ForEachDevice(context.get(), configure, [&found](udev_device* node) {
      if (!IsCaptureNode(node)) return;
      // The parent is owned by node; it must not be unreferenced.
      udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
      if (usbDevice == nullptr) return;
      PresentDevice device;
      device.className = "Camera";
      device.classDescription = "Cameras";
      if (std::optional<UsbIdentity> identity = IdentityOf(usbDevice)) device.instanceId = identity->instanceId;
      const char* devnode = udev_device_get_devnode(node);
      device.interfacePath = devnode != nullptr ? devnode : "";
      found.push_back({SysnameOf(usbDevice), std::move(device)});
    });
    return InPortOrder(std::move(found));
  }

  // The path ends in "#vid_vvvv&pid_pppp" (lower case) so that matching by path text works as it
  // does for any other backend.
  std::vector<UsbDeviceInterface> UsbDeviceInterfaces() override {
    std::vector<AtPort<UsbDeviceInterface>> found;
    UdevPtr context(udev_new(), udev_unref);
    if (!context) return {};
    auto configure = [](udev_enumerate* e) {
      udev_enumerate_add_match_subsystem(e, "usb");
      udev_enumerate_add_match_property(e, "DEVTYPE", "usb_device");
    };
    ForEachDevice(context.get(), configure, [&found](udev_device* usbDevice) {
      std::optional<UsbIdentity> identity = IdentityOf(usbDevice);
      if (!identity) return;
      const char* devnode = udev_device_get_devnode(usbDevice);
      const char* base = devnode != nullptr ? devnode : udev_device_get_syspath(usbDevice);
      char ids[32];
      std::snprintf(ids, sizeof ids, "#vid_%04x&pid_%04x", identity->vendorId, identity->productId);
      found.push_back({SysnameOf(usbDevice), {std::string(base != nullptr ? base : "") + ids, identity->instanceId}});
    });
    return InPortOrder(std::move(found));
  }
};

}  // namespace

std::unique_ptr<DeviceDatabase> CreateDeviceDatabase() { return std::make_unique<UdevDeviceDatabase>(); }

}  // namespace torvel::linux_backend
