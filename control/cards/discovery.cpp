// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding the supported capture devices and USB devices of a platform.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.h"
#include "control/cards/discovery.h"
#include "control/cards/instance_id.h"
#include "control/cards/supported_ids.h"

namespace torvel {
namespace {

// Class names and descriptions under which capture devices are listed.
constexpr std::string_view kCameraClassNames[] = {"Image", "Camera"};
constexpr std::string_view kCameraClassDescriptions[] = {"Imaging devices", "Cameras"};

// The class name or description that makes a device a camera; empty when it is not one.
std::string_view CameraClassMatch(const PresentDevice& device) {
  // Names are tried before descriptions, and the view returned points into the constant tables, so
  // it outlives the device. Both fields must be set here; EnumerateCaptureDevices checks that
  // before calling.
  for (std::string_view name : kCameraClassNames) {
    if (*device.className == name) return name;
  }
  for (std::string_view description : kCameraClassDescriptions) {
    if (*device.classDescription == description) return description;
  }
  return {};
}

QZUVC_DEVICE_INFO MakeRecord(UsbIds ids, std::string_view instanceId, std::string_view path) {
  // Value-initialised, so a field not filled below stays zero.
  QZUVC_DEVICE_INFO record{};
  record.VendorID = ids.vendorId;
  record.ProductID = ids.productId;
  CopyToBuffer(instanceId, record.DeviceID, sizeof(record.DeviceID));
  CopyToBuffer(path, record.DevicePath, sizeof(record.DevicePath));
  return record;
}

}  // namespace

int EnumerateCaptureDevices(Platform& platform, std::vector<QZUVC_DEVICE_INFO>& devices) {
  int appended = 0;
  for (const PresentDevice& device : platform.devices->PresentDevices()) {
    if (!device.className || !device.classDescription) continue;
    std::string_view match = CameraClassMatch(device);
    if (match.empty()) continue;
    // Written before the instance id is looked at, so a camera of an unsupported model also
    // appears in the debug output although it gets no record.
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
  // Vendor and product are tested separately, so they may come from different pairs: with pairs
  // (1, 10) and (2, 20) in the table, a device 1:20 is counted too.
  auto vendorListed = [&](std::uint32_t vendor) {
    return std::any_of(table.begin(), table.end(), [&](const auto& pair) { return pair.VendorID == vendor; });
  };
  auto productListed = [&](std::uint32_t product) {
    return std::any_of(table.begin(), table.end(), [&](const auto& pair) { return pair.ProductID == product; });
  };
  int matches = 0;
  for (const UsbDeviceInterface& usb : platform.devices->UsbDeviceInterfaces()) {
    // The ids are read from the interface path by its lower-case tags; ParseInstanceIds looks for
    // upper-case ones and would not match them.
    std::optional<UsbIds> ids = ParseInterfacePathIds(usb.path);
    if (!ids || !vendorListed(ids->vendorId)) continue;
    // The family rule widens only the product test; the vendor must still be in the table.
    if (!productListed(ids->productId) && !IsFamilyProductId(ids->productId)) continue;
    devices.push_back(MakeRecord(*ids, usb.instanceId, usb.path));
    ++matches;
  }
  return matches;
}

}  // namespace torvel
