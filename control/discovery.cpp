// Discovery and open of MyUVCControl: finding supported cards and binding one to this object.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"
#include "control/discovery.h"
#include "control/instance_id.h"
#include "control/my_uvc_control.h"
#include "control/supported_ids.h"

namespace torvel {
namespace {

// Class names and descriptions under which capture devices are listed.
constexpr std::string_view kCameraClassNames[] = {"Image", "Camera"};
constexpr std::string_view kCameraClassDescriptions[] = {"Imaging devices", "Cameras"};

// The class name or description that makes a device a camera; empty when it is not one.
std::string_view CameraClassMatch(const PresentDevice& device) {
  for (std::string_view name : kCameraClassNames) {
    if (*device.className == name) return name;
  }
  for (std::string_view description : kCameraClassDescriptions) {
    if (*device.classDescription == description) return description;
  }
  return {};
}

QZUVC_DEVICE_INFO MakeRecord(UsbIds ids, std::string_view instanceId, std::string_view path) {
  QZUVC_DEVICE_INFO record{};
  record.VendorID = ids.vendorId;
  record.ProductID = ids.productId;
  CopyToBuffer(instanceId, record.DeviceID, sizeof(record.DeviceID));
  CopyToBuffer(path, record.DevicePath, sizeof(record.DevicePath));
  return record;
}

// Product names that a card reports but is sold under another name.
struct DeviceRename {
  std::wstring_view productString;
  std::string_view deviceName;
};
constexpr DeviceRename kDeviceRenames[] = {
    {L"ZOLT USB 3.0 UVC UAC", "VR2210 USB"},
    {L"KAVREN USB 3.0 UVC UAC", "VR2210 USB"},
};

std::string DeviceNameOf(const HidInterfaceInfo& info, bool applyRenames) {
  if (applyRenames) {
    for (const DeviceRename& rename : kDeviceRenames) {
      if (info.productString == rename.productString) return std::string(rename.deviceName);
    }
  }
  return NarrowText(info.productString, kNarrowTextSize - 1);
}

// "2e7f:0f01", as torvelctl lists cards; only the product ("0x0f01") when the vendor is -1.
std::string IdsText(int vendor, int product) {
  char text[32];
  if (vendor < 0) {
    std::snprintf(text, sizeof(text), "0x%04x", static_cast<unsigned>(product) & 0xFFFFu);
  } else {
    std::snprintf(text, sizeof(text), "%04x:%04x", static_cast<unsigned>(vendor) & 0xFFFFu,
                  static_cast<unsigned>(product) & 0xFFFFu);
  }
  return text;
}

}  // namespace

int EnumerateCaptureDevices(Platform& platform, std::vector<QZUVC_DEVICE_INFO>& devices) {
  int appended = 0;
  for (const PresentDevice& device : platform.devices->PresentDevices()) {
    if (!device.className || !device.classDescription) continue;
    std::string_view match = CameraClassMatch(device);
    if (match.empty()) continue;
    platform.debugOutput->Write(std::string(match) + "\n");
    if (!device.instanceId) continue;
    std::optional<UsbIds> ids = ParseInstanceIds(*device.instanceId);
    if (!ids || !IsSupportedDevice(ids->vendorId, ids->productId)) continue;
    devices.push_back(MakeRecord(*ids, *device.instanceId, device.interfacePath));
    ++appended;
  }
  return appended;
}

int EnumerateUsbDevices(Platform& platform, std::vector<QZUVC_DEVICE_INFO>& devices,
                        std::span<const QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> table) {
  auto vendorListed = [&](std::uint32_t vendor) {
    return std::any_of(table.begin(), table.end(), [&](const auto& pair) { return pair.VendorID == vendor; });
  };
  auto productListed = [&](std::uint32_t product) {
    return std::any_of(table.begin(), table.end(), [&](const auto& pair) { return pair.ProductID == product; });
  };
  int matches = 0;
  for (const UsbDeviceInterface& usb : platform.devices->UsbDeviceInterfaces()) {
    std::optional<UsbIds> ids = ParseInterfacePathIds(usb.path);
    if (!ids || !vendorListed(ids->vendorId)) continue;
    if (!productListed(ids->productId) && !IsFamilyProductId(ids->productId)) continue;
    devices.push_back(MakeRecord(*ids, usb.instanceId, usb.path));
    ++matches;
  }
  return matches;
}

int MyUVCControl::EnumerateCaptureDevices(std::vector<QZUVC_DEVICE_INFO>& devices) {
  return torvel::EnumerateCaptureDevices(platform_, devices);
}

int MyUVCControl::EnumerateUsbDevices(std::vector<QZUVC_DEVICE_INFO>& devices,
                                      std::span<const QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> table) {
  return torvel::EnumerateUsbDevices(platform_, devices, table);
}

void MyUVCControl::ResetHidState(int vendor, int product) {
  vendorId = vendor;
  productId = product;
  hidPaths_.clear();
  hidTags_.clear();
  hidTagByProductId_.clear();
  cardClaim_.SetOpenedCard({});
}

void MyUVCControl::AddHidInterface(const HidInterfaceInfo& info) {
  std::uint32_t tag = info.productId | kHidTagFound;
  hidPaths_.push_back(info.path);
  hidTags_.push_back(tag);
  hidTagByProductId_[info.productId] = tag;
  cardClaim_.SetOpenedCard(CardLockOf(info));
}

void MyUVCControl::ApplyOpenOptions(const OpenOptions& options) {
  capture_.AdoptOutputs({options.preview, options.videoCallback, options.videoContext, options.audioCallback,
                         options.audioContext, options.silentAudio});
}

int MyUVCControl::OpenByIds(int vendor, int product, const OpenOptions& options) {
  if (!IsSupportedDevice(static_cast<std::uint32_t>(vendor), static_cast<std::uint32_t>(product))) {
    return Fail(StatusKind::NotFound, IdsText(vendor, product) + " is not a supported card");
  }
  ResetHidState(vendor, product);
  std::vector<HidInterfaceInfo> interfaces =
      platform_.hid->Enumerate(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product));
  if (interfaces.empty()) return Fail(StatusKind::NotFound, "no HID interface of " + IdsText(vendor, product) + " is present");
  AddHidInterface(interfaces.front());
  deviceName = DeviceNameOf(interfaces.front(), true);
  SelectHidTag(product);
  ApplyOpenOptions(options);
  if (options.startCapture) StartCapture(0);
  return 1;
}

int MyUVCControl::OpenByDeviceId(const char* deviceId, const OpenOptions& options) {
  if (deviceId == nullptr) return Fail(StatusKind::InvalidInput, "no device id");
  std::optional<UsbIds> ids = ParseInstanceIds(deviceId);
  if (!ids) return Fail(StatusKind::InvalidInput, std::string(deviceId) + " has no VID_ and PID_ parts");
  if (!IsSupportedDevice(ids->vendorId, ids->productId)) {
    return Fail(StatusKind::NotFound, IdsText(ids->vendorId, ids->productId) + " is not a supported card");
  }
  ResetHidState(ids->vendorId, ids->productId);

  // The card's position among the capture devices of its model pairs it with the HID interface
  // (and the capture filters) at the same position.
  std::vector<QZUVC_DEVICE_INFO> devices;
  EnumerateCaptureDevices(devices);
  std::size_t instanceIndex = 0;
  for (const QZUVC_DEVICE_INFO& device : devices) {
    if (device.VendorID != ids->vendorId || device.ProductID != ids->productId) continue;
    if (std::strcmp(device.DeviceID, deviceId) == 0) break;
    ++instanceIndex;
  }

  std::vector<HidInterfaceInfo> interfaces = platform_.hid->Enumerate(ids->vendorId, ids->productId);
  if (instanceIndex >= interfaces.size()) {
    return Fail(StatusKind::NotFound, "no HID interface for card " + std::to_string(instanceIndex + 1) + " of " +
                                          IdsText(ids->vendorId, ids->productId) + " (" +
                                          std::to_string(interfaces.size()) + " present)");
  }
  AddHidInterface(interfaces[instanceIndex]);
  deviceName = DeviceNameOf(interfaces.front(), false);
  SelectHidTag(ids->productId);
  ApplyOpenOptions(options);
  if (options.startCapture) StartCapture(static_cast<int>(instanceIndex));
  return 1;
}

std::uint32_t MyUVCControl::SelectHidTag(int product) {
  auto found = hidTagByProductId_.find(static_cast<std::uint32_t>(product));
  if (found == hidTagByProductId_.end()) {
    Fail(StatusKind::NotFound, "no HID interface was found for product " + IdsText(-1, product));
    return 0;
  }
  currentHidTag = found->second;
  return currentHidTag;
}

void MyUVCControl::Close() {
  WaitForJob();  // a running job uses the HID interface until it ends
  ReleaseCard();
  vendorId = -1;
  productId = -1;
  StopCapture();
  std::lock_guard lock(bridgeLock_);
  hidDevice_.reset();
}

}  // namespace torvel
