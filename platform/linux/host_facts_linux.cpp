// SPDX-License-Identifier: LGPL-2.1-or-later
// Host facts on Linux: a trial open of the node (which honours the ACL the udev rule's uaccess tag
// gives the seated user, not only the mode bits), the interfaces of a USB device and their "driver"
// links from sysfs through libudev, and udev's rules folders.
#include <fcntl.h>
#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

using UdevPtr = std::unique_ptr<udev, decltype(&udev_unref)>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)>;
using DevicePtr = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

// udev reads its rules from these folders; a file in an earlier one overrides the same name later.
constexpr const char* kRuleFolders[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                                        "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};

// " (mode 0600, owner 0:0)", or nothing when the node cannot even be looked at.
std::string OwnerText(const std::string& node) {
  struct stat info {};
  if (stat(node.c_str(), &info) != 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, " (mode %04o, owner %u:%u)", static_cast<unsigned>(info.st_mode & 07777),
                static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid));
  return text;
}

std::uint8_t HexByte(const char* text) {
  std::uint8_t value = 0;
  if (text != nullptr) std::from_chars(text, text + std::strlen(text), value, 16);
  return value;
}

// "04b4", as sysfs writes ids.
std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return text;
}

class LinuxHostFacts final : public HostFacts {
 public:
  // Non-blocking, and closed at once: nothing is read or written.
  Status AccessOf(const std::string& node) override {
    int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      return Status::Failure(OsErrorText("open " + node, error) + OwnerText(node));
    }
    close(fd);
    return Status::Ok();
  }

  std::vector<UsbInterfaceBinding> InterfacesOf(const std::string& port) override {
    std::vector<UsbInterfaceBinding> interfaces;
    UdevPtr context(udev_new(), udev_unref);
    if (!context) return interfaces;
    DevicePtr device(udev_device_new_from_subsystem_sysname(context.get(), "usb", port.c_str()), udev_device_unref);
    EnumeratePtr enumerate(udev_enumerate_new(context.get()), udev_enumerate_unref);
    if (!device || !enumerate) return interfaces;
    udev_enumerate_add_match_parent(enumerate.get(), device.get());
    udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_interface");
    if (udev_enumerate_scan_devices(enumerate.get()) < 0) return interfaces;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
      DevicePtr interface(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
                          udev_device_unref);
      if (!interface) continue;
      const char* name = udev_device_get_sysname(interface.get());
      const char* driver = udev_device_get_driver(interface.get());  // the "driver" link's target
      interfaces.push_back({name != nullptr ? name : "",
                            HexByte(udev_device_get_sysattr_value(interface.get(), "bInterfaceClass")),
                            driver != nullptr ? driver : ""});
    }
    return interfaces;
  }

  std::vector<UsbDeviceNode> UsbDeviceNodes(UsbIds ids) override {
    std::vector<UsbDeviceNode> nodes;
    UdevPtr context(udev_new(), udev_unref);
    if (!context) return nodes;
    EnumeratePtr enumerate(udev_enumerate_new(context.get()), udev_enumerate_unref);
    if (!enumerate) return nodes;
    udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
    udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_device");
    udev_enumerate_add_match_sysattr(enumerate.get(), "idVendor", Hex4(ids.vendorId).c_str());
    udev_enumerate_add_match_sysattr(enumerate.get(), "idProduct", Hex4(ids.productId).c_str());
    if (udev_enumerate_scan_devices(enumerate.get()) < 0) return nodes;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
      DevicePtr device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)), udev_device_unref);
      if (!device) continue;
      const char* name = udev_device_get_sysname(device.get());
      const char* node = udev_device_get_devnode(device.get());
      if (node != nullptr) nodes.push_back({name != nullptr ? name : "", node});
    }
    return nodes;
  }

  std::string InstalledRule(std::string_view fileName) override {
    for (const char* folder : kRuleFolders) {
      std::string path = std::string(folder) + "/" + std::string(fileName);
      struct stat info {};
      if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return {};
  }

  std::optional<std::string> RuntimeDirectory() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return std::nullopt;
    return std::string(runtime);
  }
};

}  // namespace

std::unique_ptr<HostFacts> CreateHostFacts() { return std::make_unique<LinuxHostFacts>(); }

}  // namespace torvel::linux_backend
