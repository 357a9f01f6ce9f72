// SPDX-License-Identifier: LGPL-2.1-or-later
// HID backend on Linux: hidapi (hidraw build) enumerates and reads strings; the raw report requests
// are the hidraw ioctls on a descriptor of our own, so each maps to exactly one kernel request.
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "base/status.h"
#include "base/text.h"
#include "platform/linux/linux_backends.h"
#include "platform/linux/port_path_order.h"

namespace torvel::linux_backend {
namespace {

// hidapi keeps its error texts in globals, so every hidapi call in the process goes through this lock.
std::mutex& HidapiMutex() {
  static std::mutex mutex;
  return mutex;
}

// True when hidapi is usable. Called with HidapiMutex() held; hid_init runs once per process.
bool HidapiReady() {
  static const bool ready = hid_init() == 0;
  return ready;
}

// "<what>: <strerror>", with a hint where the error is how a vanished hidraw node answers. A stall
// (EPIPE) is the card refusing a request, not a lost card, so it gets no hint.
std::string HidrawErrorText(const std::string& what, int error) {
  std::string text = what + ": " + SystemErrorText(error);
  if (error == ENODEV || error == ENOENT || error == ESHUTDOWN) text += " (device unplugged?)";
  return text;
}

std::wstring WideOrEmpty(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

std::string HidapiError(hid_device* device) {
  const wchar_t* error = hid_error(device);  // wide characters; our error texts are UTF-8
  std::string text = error != nullptr ? NarrowText(error, std::string::npos) : std::string();
  return text.empty() ? "unknown hidapi error" : text;
}

HidInterfaceInfo ToInfo(const hid_device_info& entry) {
  HidInterfaceInfo info;
  info.path = entry.path != nullptr ? entry.path : "";
  info.vendorId = entry.vendor_id;
  info.productId = entry.product_id;
  info.interfaceNumber = entry.interface_number;
  info.productString = WideOrEmpty(entry.product_string);
  info.manufacturerString = WideOrEmpty(entry.manufacturer_string);
  info.serialNumber = WideOrEmpty(entry.serial_number);
  return info;
}

// The port path ("1-2") of the USB device behind each hidraw node, by node path. hidapi does not
// report it, so we read it from the same udev database hidapi enumerates.
std::map<std::string, std::string> HidrawPorts() {
  std::map<std::string, std::string> ports;
  udev* context = udev_new();
  if (context == nullptr) return ports;
  if (udev_enumerate* enumerate = udev_enumerate_new(context)) {
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      udev_device* node = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      if (node == nullptr) continue;
      const char* devnode = udev_device_get_devnode(node);
      // Owned by node; not unreferenced.
      udev_device* usb = udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
      const char* port = usb != nullptr ? udev_device_get_sysname(usb) : nullptr;
      if (devnode != nullptr && port != nullptr) ports[devnode] = port;
      udev_device_unref(node);
    }
    udev_enumerate_unref(enumerate);
  }
  udev_unref(context);
  return ports;
}

// Cards by port path, each card's interfaces by number: the order the device database lists the
// cards in, so that position k is the same card in both.
void SortByPort(std::vector<HidInterfaceInfo>& interfaces) {
  std::stable_sort(interfaces.begin(), interfaces.end(), [](const HidInterfaceInfo& a, const HidInterfaceInfo& b) {
    if (a.portPath != b.portPath) return PortPathLess(a.portPath, b.portPath);
    return a.interfaceNumber < b.interfaceNumber;
  });
}

class HidrawDevice final : public HidDevice {
 public:
  HidrawDevice(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~HidrawDevice() override { close(fd_); }
  HidrawDevice(const HidrawDevice&) = delete;
  HidrawDevice& operator=(const HidrawDevice&) = delete;

  // The kernel turns HIDIOCSOUTPUT into a SET_REPORT(output) control request, not an interrupt write.
  bool SetOutputReport(std::span<const std::uint8_t> report) override {
    return Request("HIDIOCSOUTPUT", HIDIOCSOUTPUT(report.size()), const_cast<std::uint8_t*>(report.data()),
                   report.size());
  }

  // HIDIOCGINPUT reads the report id from buffer[0] and fills the buffer with the device's reply.
  // The ioctl answers with the number of bytes the card sent; the rest of the buffer still holds the
  // request, so it is cleared rather than handed on as if the card had sent it.
  bool GetInputReport(std::span<std::uint8_t> buffer) override {
    int received = 0;
    if (!Request("HIDIOCGINPUT", HIDIOCGINPUT(buffer.size()), buffer.data(), buffer.size(), &received)) return false;
    if (received >= 0 && static_cast<std::size_t>(received) < buffer.size()) {
      std::fill(buffer.begin() + received, buffer.end(), std::uint8_t{0});
    }
    return true;
  }

  bool SetFeatureReport(std::span<const std::uint8_t> report) override {
    return Request("HIDIOCSFEATURE", HIDIOCSFEATURE(report.size()), const_cast<std::uint8_t*>(report.data()),
                   report.size());
  }

  bool GetProductString(std::wstring& text) override { return ReadString("product", hid_get_product_string, text); }

  bool GetManufacturerString(std::wstring& text) override {
    return ReadString("manufacturer", hid_get_manufacturer_string, text);
  }

  std::string LastError() const override { return lastError_; }

 private:
  using StringGetter = int (*)(hid_device*, wchar_t*, size_t);
  static constexpr std::size_t kStringChars = 260;

  // One raw request. The set requests only read the buffer (the kernel copies it in), so handing
  // the const report to ioctl is safe. The length is part of the request code and limited to
  // _IOC_SIZEMASK; a longer buffer would silently encode a different request.
  bool Request(const char* name, unsigned long request, std::uint8_t* data, std::size_t size, int* result = nullptr) {
    lastError_.clear();
    if (size == 0 || size > _IOC_SIZEMASK) {
      lastError_ = std::string(name) + ": report length " + std::to_string(size) + " out of range";
      return false;
    }
    int answer = ioctl(fd_, request, data);
    if (answer < 0) {
      int error = errno;
      lastError_ = HidrawErrorText(std::string(name) + " on " + path_, error);
      return false;
    }
    if (result != nullptr) *result = answer;
    return true;
  }

  // hidapi reads the strings from the USB device's sysfs attributes; it needs its own handle.
  bool ReadString(const char* what, StringGetter getter, std::wstring& text) {
    lastError_.clear();
    if (!IsHidraw(what)) return false;
    std::lock_guard lock(HidapiMutex());
    if (!HidapiReady()) {
      lastError_ = std::string(what) + " string: hidapi could not start";
      return false;
    }
    hid_device* device = hid_open_path(path_.c_str());
    if (device == nullptr) {
      lastError_ = std::string(what) + " string of " + path_ + ": " + HidapiError(nullptr);
      return false;
    }
    wchar_t buffer[kStringChars] = {};
    bool ok = getter(device, buffer, kStringChars) == 0;
    if (!ok) {
      lastError_ = std::string(what) + " string of " + path_ + ": " + HidapiError(device);
    } else if (buffer[0] == L'\0') {
      ok = false;
      lastError_ = path_ + " has no " + what + " string";
    } else {
      text = buffer;
    }
    hid_close(device);
    return ok;
  }

  // hidapi 0.13 frees its handle and then writes the error into it when hid_open_path meets a node
  // that is not hidraw (libusb/hidapi#542), so we ask the same question on our own descriptor first.
  bool IsHidraw(const char* what) {
    int descriptorSize = 0;
    if (ioctl(fd_, HIDIOCGRDESCSIZE, &descriptorSize) < 0) {
      int error = errno;
      lastError_ = std::string(what) + " string of " + path_ + ": HIDIOCGRDESCSIZE: " + SystemErrorText(error);
      return false;
    }
    return true;
  }

  int fd_;
  std::string path_;
  std::string lastError_;
};

class HidapiHid final : public Hid {
 public:
  // Ordered by port path (SortByPort), which each interface carries; callers match the first interface
  // they accept.
  std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
    std::vector<HidInterfaceInfo> found;
    {
      std::lock_guard lock(HidapiMutex());
      if (!HidapiReady()) return found;
      hid_device_info* list = hid_enumerate(vendorId, productId);
      for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
        found.push_back(ToInfo(*entry));
      }
      hid_free_enumeration(list);
    }
    if (found.empty()) return found;
    std::map<std::string, std::string> ports = HidrawPorts();
    for (HidInterfaceInfo& info : found) {
      if (auto port = ports.find(info.path); port != ports.end()) info.portPath = port->second;
    }
    SortByPort(found);
    return found;
  }

  // The hidraw build's enumeration path is the /dev/hidrawN node itself.
  std::unique_ptr<HidDevice> Open(const std::string& path) override {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      std::lock_guard lock(mutex_);
      lastError_[std::this_thread::get_id()] = HidrawErrorText("open " + path, error);
      return nullptr;
    }
    return std::make_unique<HidrawDevice>(fd, path);
  }

  // Per thread: the reason belongs to the Open that the asking thread made.
  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    auto found = lastError_.find(std::this_thread::get_id());
    return found == lastError_.end() ? std::string() : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::thread::id, std::string> lastError_;
};

}  // namespace

std::unique_ptr<Hid> CreateHid() { return std::make_unique<HidapiHid>(); }

}  // namespace torvel::linux_backend
