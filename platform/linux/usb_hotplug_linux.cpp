// SPDX-License-Identifier: LGPL-2.1-or-later
// USB hotplug on Linux: each subscription is its own udev monitor on whole USB devices (not their
// interfaces), so one plug gives one arrival to every subscriber: the kernel and udevd multicast
// each event to every monitor socket. A subscription has its own udev context, as libudev objects
// must not be shared between threads.
#include <libudev.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/status.h"
#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

using UdevPtr = std::unique_ptr<udev, decltype(&udev_unref)>;
using MonitorPtr = std::unique_ptr<udev_monitor, decltype(&udev_monitor_unref)>;
using DevicePtr = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

std::optional<std::uint16_t> ParseHex16(std::string_view text) {
  std::uint16_t value = 0;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || stop != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// PRODUCT is "vid/pid/bcdDevice" in lower-case hex without leading zeros ("2e7f/f01/100"). It is
// in the event itself, so it survives a removal, when the sysfs attributes are already gone.
bool IdsFromProduct(const char* product, UsbEvent& event) {
  if (product == nullptr) return false;
  std::string_view text(product);
  std::size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  std::size_t second = text.find('/', first + 1);
  std::optional<std::uint16_t> vendorId = ParseHex16(text.substr(0, first));
  std::optional<std::uint16_t> productId = ParseHex16(text.substr(first + 1, second - first - 1));
  if (!vendorId || !productId) return false;
  event.vendorId = *vendorId;
  event.productId = *productId;
  return true;
}

void IdsFromSysattrs(udev_device* device, UsbEvent& event) {
  const char* vendorId = udev_device_get_sysattr_value(device, "idVendor");
  const char* productId = udev_device_get_sysattr_value(device, "idProduct");
  if (vendorId == nullptr || productId == nullptr) return;
  event.vendorId = ParseHex16(vendorId).value_or(0);
  event.productId = ParseHex16(productId).value_or(0);
}

// Arrival or removal; nullopt for the other actions (bind, change, …), which callers do not need.
std::optional<UsbEvent> ToEvent(udev_device* device) {
  const char* action = udev_device_get_action(device);
  if (action == nullptr) return std::nullopt;
  UsbEvent event;
  if (std::strcmp(action, "add") == 0) {
    event.kind = UsbEventKind::Arrival;
  } else if (std::strcmp(action, "remove") == 0) {
    event.kind = UsbEventKind::Removal;
  } else {
    return std::nullopt;
  }
  if (!IdsFromProduct(udev_device_get_property_value(device, "PRODUCT"), event)) IdsFromSysattrs(device, event);
  const char* syspath = udev_device_get_syspath(device);
  event.path = syspath != nullptr ? syspath : "";
  return event;
}

class UdevSubscription final : public UsbHotplugSubscription {
 public:
  UdevSubscription() { Start(); }

  int Fd() const override { return monitor_ ? udev_monitor_get_fd(monitor_.get()) : -1; }

  // libudev opens the monitor socket non-blocking, so receiving stops with null once it is drained.
  std::vector<UsbEvent> ReadEvents() override {
    std::vector<UsbEvent> events;
    if (!monitor_) return events;
    std::lock_guard lock(readMutex_);
    while (DevicePtr device{udev_monitor_receive_device(monitor_.get()), udev_device_unref}) {
      if (std::optional<UsbEvent> event = ToEvent(device.get())) events.push_back(std::move(*event));
    }
    return events;
  }

  std::string LastError() const override { return lastError_; }

 private:
  // Without udevd (a container) libudev still hands out a monitor that never reports; only a
  // missing netlink socket or a refused filter leaves us without one.
  void Start() {
    if (!context_) {
      lastError_ = std::string("udev_new: ") + SystemErrorText(errno);
      return;
    }
    MonitorPtr monitor(udev_monitor_new_from_netlink(context_.get(), "udev"), udev_monitor_unref);
    if (!monitor) {
      lastError_ = std::string("udev monitor on netlink: ") + SystemErrorText(errno);
      return;
    }
    int result = udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_device");
    if (result >= 0) result = udev_monitor_enable_receiving(monitor.get());
    if (result < 0) {
      // libudev returns negative errno values here.
      lastError_ = std::string("udev monitor on subsystem usb: ") + SystemErrorText(-result);
      return;
    }
    monitor_ = std::move(monitor);
  }

  UdevPtr context_{udev_new(), udev_unref};
  MonitorPtr monitor_{nullptr, udev_monitor_unref};
  std::string lastError_;  // set once, before the subscription is handed out
  std::mutex readMutex_;
};

class UdevUsbHotplug final : public UsbHotplug {
 public:
  std::unique_ptr<UsbHotplugSubscription> Subscribe() override { return std::make_unique<UdevSubscription>(); }
};

}  // namespace

std::unique_ptr<UsbHotplug> CreateUsbHotplug() { return std::make_unique<UdevUsbHotplug>(); }

}  // namespace torvel::linux_backend
