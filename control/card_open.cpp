// SPDX-License-Identifier: LGPL-2.1-or-later
// The control object's open and close: binding a card of the catalogue to this object.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/text.h"
#include "control/cards/card_catalogue.h"
#include "control/cards/discovery.h"
#include "control/cards/instance_id.h"
#include "control/cards/supported_ids.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

// Product names that a card reports but is sold under another name.
struct DeviceRename {
  std::wstring_view productString;
  std::string_view deviceName;
};
constexpr DeviceRename kDeviceRenames[] = {
    {L"ZOLT USB 3.0 UVC UAC", "VR2210 USB"},
    {L"KAVREN USB 3.0 UVC UAC", "VR2210 USB"},
};

// Only an exact match of the whole product string is renamed; otherwise the text comes from
// HidProductName. OpenByIds asks for renames, OpenByDeviceId does not.
std::string DeviceNameOf(const HidInterfaceInfo& info, bool applyRenames) {
  if (applyRenames) {
    for (const DeviceRename& rename : kDeviceRenames) {
      if (info.productString == rename.productString) return std::string(rename.deviceName);
    }
  }
  return HidProductName(info);
}

// "2e7f:0f01", as torvelctl lists cards; only the product ("0x0f01") when the vendor is -1.
std::string IdsText(int vendor, int product) {
  // This calls the overload for UsbIds, not itself. A negative vendor falls through to the
  // product-only form, where the mask keeps the low 16 bits, so the text needs seven bytes with
  // its terminator: -1 prints as 0xffff.
  if (vendor >= 0) return IdsText(UsbIds{static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)});
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04x", static_cast<unsigned>(product) & 0xFFFFu);
  return text;
}

}  // namespace

int MyUVCControl::EnumerateCaptureDevices(std::vector<QZUVC_DEVICE_INFO>& devices) {
  // The torvel:: prefix reaches the free function; without it the name would find this member,
  // which takes no platform.
  return torvel::EnumerateCaptureDevices(platform_, devices);
}

int MyUVCControl::EnumerateUsbDevices(std::vector<QZUVC_DEVICE_INFO>& devices,
                                      std::span<const QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> table) {
  return torvel::EnumerateUsbDevices(platform_, devices, table);
}

// Both opens run this before they add an interface, so the paths, tags and identity of a previous
// card do not survive an open that fails later. Only the serial, port path and firmware text are
// cleared under identityLock_, as their getters read them under it.
void MyUVCControl::ResetHidState(int vendor, int product) {
  vendorId = vendor;
  productId = product;
  hidPaths_.clear();
  hidTags_.clear();
  hidTagByProductId_.clear();
  cardClaim_.SetOpenedCard({});
  std::lock_guard lock(identityLock_);
  openedSerial_.clear();
  openedPortPath_.clear();
  knownFirmware_.clear();
}

// hidPaths_ and hidTags_ grow together, so one index serves both. The map keeps one tag per
// product for SelectHidTag to find; a second interface of the same product would replace it.
void MyUVCControl::AddHidInterface(const HidInterfaceInfo& info) {
  std::uint32_t tag = info.productId | kHidTagFound;
  hidPaths_.push_back(info.path);
  hidTags_.push_back(tag);
  hidTagByProductId_[info.productId] = tag;
  cardClaim_.SetOpenedCard(CardLockOf(info));
  std::lock_guard lock(identityLock_);
  openedSerial_ = NarrowText(info.serialNumber, std::string::npos);
  openedPortPath_ = info.portPath;
}

// Returns a copy made under the lock, so the caller's string stays valid when a later open changes
// the field.
std::string MyUVCControl::OpenedSerial() const {
  std::lock_guard lock(identityLock_);
  return openedSerial_;
}

std::string MyUVCControl::OpenedPortPath() const {
  std::lock_guard lock(identityLock_);
  return openedPortPath_;
}

std::string MyUVCControl::KnownFirmwareVersion() const {
  std::lock_guard lock(identityLock_);
  return knownFirmware_;
}

// Both opens call this before StartCapture, so the outputs are adopted by the time capture starts.
// Silent audio alone counts as something to hand over.
void MyUVCControl::ApplyOpenOptions(const OpenOptions& options) {
  const CaptureOutputs& outputs = options;
  // Nothing to hand over (a register command's open) needs no capture.
  bool handsOver = outputs.preview != nullptr || outputs.videoCallback != nullptr || outputs.audioCallback != nullptr ||
                   outputs.silentAudio;
  if (handsOver) Capture().AdoptOutputs(outputs);
}

// Takes the first HID interface of the model and starts capture at instance 0, so with two cards
// of one model the second is out of reach here; OpenByDeviceId tells them apart.
int MyUVCControl::OpenByIds(int vendor, int product, const OpenOptions& options) {
  if (!IsSupportedDevice(static_cast<std::uint32_t>(vendor), static_cast<std::uint32_t>(product))) {
    return Fail(StatusKind::NotFound, IdsText(vendor, product) + " is not a supported card");
  }
  // The reset follows the support check, so a request for an unsupported model leaves the stored
  // ids and paths as they were.
  ResetHidState(vendor, product);
  std::vector<HidInterfaceInfo> interfaces =
      platform_.hid->Enumerate(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product));
  if (interfaces.empty())
    return Fail(StatusKind::NotFound, "no HID interface of " + IdsText(vendor, product) + " is present");
  AddHidInterface(interfaces.front());
  deviceName = DeviceNameOf(interfaces.front(), true);
  // Needs the tag that AddHidInterface has just stored.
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

  // The card's instance among the capture devices of its model pairs it with the HID interface
  // (and the capture filters) of the same instance.
  std::vector<CaptureCard> cards = CaptureCards(platform_);
  std::size_t instanceIndex = InstanceOf(cards, *ids, deviceId);
  if (options.instance) {
    // InstanceOf stops at the first matching id, so when two cards report the same id only
    // options.instance can pick the second. It is 0-based and must still belong to deviceId; the
    // message counts from one, so instance 1 reads as card 2.
    if (!IsInstanceOf(cards, *ids, *options.instance, deviceId)) {
      return Fail(StatusKind::NotFound, "no card " + std::to_string(*options.instance + 1) + " of " +
                                            IdsText(ids->vendorId, ids->productId) + " with id " + deviceId);
    }
    instanceIndex = *options.instance;
  }
  std::vector<HidInterfaceInfo> interfaces = platform_.hid->Enumerate(ids->vendorId, ids->productId);
  // With two capture devices but one HID interface, instance 1 finds no partner and the open
  // fails, naming card 2 and 1 present. The pointer refers into interfaces, which must outlive it.
  const HidInterfaceInfo* paired = PairedInterface(interfaces, instanceIndex);
  if (paired == nullptr) {
    return Fail(StatusKind::NotFound, "no HID interface for card " + std::to_string(instanceIndex + 1) + " of " +
                                          IdsText(ids->vendorId, ids->productId) + " (" +
                                          std::to_string(interfaces.size()) + " present)");
  }
  AddHidInterface(*paired);
  deviceName = DeviceNameOf(interfaces.front(), false);
  SelectHidTag(ids->productId);
  ApplyOpenOptions(options);
  if (options.startCapture) StartCapture(static_cast<int>(instanceIndex));
  return 1;
}

// For a product with no stored tag it records the failure, returns 0 and leaves currentHidTag
// unchanged.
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
  // Taken only after the job has ended and StopCapture has returned, so neither step runs with
  // bridgeLock_ held by this call.
  std::lock_guard lock(bridgeLock_);
  hidDevice_.reset();
}

}  // namespace torvel
