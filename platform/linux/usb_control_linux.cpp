// SPDX-License-Identifier: LGPL-2.1-or-later
// USB control backend on Linux: libusb-1.0. One libusb context per backend object; devices are
// matched on their device descriptor ids and opened with libusb_open. Vendor requests to the device
// go to endpoint 0, which needs no claimed interface, so nothing is claimed or detached.
#include <libusb.h>

#include <algorithm>
#include <limits>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

// "<what>: LIBUSB_ERROR_NO_DEVICE (No such device (it may have been disconnected))".
std::string LibusbError(const char* what, int code) {
  return std::string(what) + ": " + libusb_error_name(code) + " (" + libusb_strerror(code) + ")";
}

bool Matches(const libusb_device_descriptor& descriptor, std::span<const UsbIds> ids) {
  return std::any_of(ids.begin(), ids.end(), [&](const UsbIds& id) {
    return id.vendorId == descriptor.idVendor && id.productId == descriptor.idProduct;
  });
}

// The library context, shared by the backend and every device it opened.
class Context {
 public:
  Context() : status_(libusb_init(&context_)) {
    if (status_ != 0) context_ = nullptr;
  }
  ~Context() {
    if (context_ != nullptr) libusb_exit(context_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Null with the reason when libusb could not start (no USB bus, no usbfs).
  libusb_context* Get(std::string* error) const {
    if (context_ == nullptr && error) *error = LibusbError("libusb_init", status_);
    return context_;
  }

 private:
  libusb_context* context_ = nullptr;
  int status_;
};

// A device list, freed (and its devices unreferenced) on scope exit.
class DeviceList {
 public:
  explicit DeviceList(libusb_context* context) : count_(libusb_get_device_list(context, &devices_)) {}
  ~DeviceList() {
    if (devices_ != nullptr) libusb_free_device_list(devices_, 1);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  bool Read(std::string* error) const {
    if (count_ >= 0) return true;
    if (error) *error = LibusbError("libusb_get_device_list", static_cast<int>(count_));
    return false;
  }

  // The devices whose ids are one of `ids`, in list order.
  std::vector<libusb_device*> Matching(std::span<const UsbIds> ids) const {
    std::vector<libusb_device*> found;
    for (ssize_t i = 0; i < count_; ++i) {
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(devices_[i], &descriptor) == 0 && Matches(descriptor, ids)) {
        found.push_back(devices_[i]);
      }
    }
    return found;
  }

 private:
  libusb_device** devices_ = nullptr;
  ssize_t count_;
};

// "<bus>-<port>.<port>…", the name sysfs and udev give the device; empty when libusb cannot say.
std::string PortPathOf(libusb_device* device) {
  std::uint8_t ports[8];
  int depth = libusb_get_port_numbers(device, ports, sizeof(ports));
  if (depth <= 0) return {};
  std::string path = std::to_string(libusb_get_bus_number(device));
  for (int i = 0; i < depth; ++i) path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
  return path;
}

class LibusbDevice final : public UsbControlDevice {
 public:
  LibusbDevice(std::shared_ptr<Context> context, libusb_device_handle* handle, UsbIds ids)
      : context_(std::move(context)), handle_(handle), ids_(ids), portPath_(PortPathOf(libusb_get_device(handle))) {}
  ~LibusbDevice() override { libusb_close(handle_); }
  LibusbDevice(const LibusbDevice&) = delete;
  LibusbDevice& operator=(const LibusbDevice&) = delete;

  std::uint16_t VendorId() const override { return ids_.vendorId; }
  std::uint16_t ProductId() const override { return ids_.productId; }
  std::string PortPath() const override { return portPath_; }

  int ControlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                      std::span<std::uint8_t> data, std::chrono::milliseconds timeout) override {
    lastError_.clear();
    if (data.size() > std::numeric_limits<std::uint16_t>::max()) {
      lastError_ = "control transfer of " + std::to_string(data.size()) + " bytes: wLength holds at most 65535";
      return -1;
    }
    // libusb takes 0 as "no timeout"; a caller's 0 or less still means "do not wait".
    auto milliseconds =
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, std::numeric_limits<unsigned int>::max());
    int done =
        libusb_control_transfer(handle_, requestType, request, value, index, data.data(),
                                static_cast<std::uint16_t>(data.size()), static_cast<unsigned int>(milliseconds));
    if (done < 0) {
      lastError_ = LibusbError("libusb_control_transfer", done);
      return -1;
    }
    return done;
  }

  std::string LastError() const override { return lastError_; }

 private:
  std::shared_ptr<Context> context_;  // outlives the handle
  libusb_device_handle* handle_;
  UsbIds ids_;
  std::string portPath_;
  std::string lastError_;
};

class LibusbControl final : public UsbControl {
 public:
  int CountDevices(std::span<const UsbIds> ids) override {
    lastError_.clear();
    libusb_context* context = context_->Get(&lastError_);
    if (context == nullptr) return 0;
    DeviceList list(context);
    if (!list.Read(&lastError_)) return 0;
    return static_cast<int>(list.Matching(ids).size());
  }

  std::unique_ptr<UsbControlDevice> Open(std::span<const UsbIds> ids, int index) override {
    lastError_.clear();
    libusb_context* context = context_->Get(&lastError_);
    if (context == nullptr) return nullptr;
    DeviceList list(context);
    if (!list.Read(&lastError_)) return nullptr;
    std::vector<libusb_device*> found = list.Matching(ids);
    if (index < 0 || index >= static_cast<int>(found.size())) {
      lastError_ =
          "no USB device " + std::to_string(index) + " with those ids (" + std::to_string(found.size()) + " present)";
      return nullptr;
    }
    libusb_device* device = found[static_cast<std::size_t>(index)];
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    libusb_device_handle* handle = nullptr;
    if (int status = libusb_open(device, &handle); status != 0) {
      lastError_ = LibusbError("libusb_open", status);
      return nullptr;
    }
    return std::make_unique<LibusbDevice>(context_, handle, UsbIds{descriptor.idVendor, descriptor.idProduct});
  }

  std::string LastError() const override { return lastError_; }

 private:
  std::shared_ptr<Context> context_ = std::make_shared<Context>();
  std::string lastError_;
};

}  // namespace

std::unique_ptr<UsbControl> CreateUsbControl() { return std::make_unique<LibusbControl>(); }

}  // namespace torvel::linux_backend
