// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/cards/card_catalogue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "base/text.h"
#include "control/cards/discovery.h"
#include "firmware/fx3_device.h"

namespace torvel {

std::vector<CaptureCard> CaptureCards(Platform& platform) {
  std::vector<QZUVC_DEVICE_INFO> records;
  EnumerateCaptureDevices(platform, records);
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> seenOfModel;
  std::vector<CaptureCard> cards;
  cards.reserve(records.size());
  for (const QZUVC_DEVICE_INFO& record : records) {
    // A model seen for the first time starts at 0, and the post-increment hands out the count
    // before this card: models X, Y, X get instances 0, 0, 1.
    cards.push_back({record, seenOfModel[{record.VendorID, record.ProductID}]++});
  }
  return cards;
}

std::size_t InstanceOf(std::span<const CaptureCard> cards, UsbIds ids, std::string_view deviceId) {
  std::size_t ofModel = 0;
  for (const CaptureCard& card : cards) {
    if (card.info.VendorID != ids.vendorId || card.info.ProductID != ids.productId) continue;
    if (deviceId == card.info.DeviceID) return card.instance;
    ++ofModel;
  }
  // With two cards of the model present and neither of them deviceId, this gives 2. With no card
  // of the model it gives 0, which still pairs with the model's first HID interface if there is
  // one.
  return ofModel;
}

bool IsInstanceOf(std::span<const CaptureCard> cards, UsbIds ids, std::size_t instance, std::string_view deviceId) {
  for (const CaptureCard& card : cards) {
    // A model and instance occur together only once in a list from CaptureCards, so the first hit
    // decides.
    if (card.info.VendorID == ids.vendorId && card.info.ProductID == ids.productId && card.instance == instance) {
      return deviceId == card.info.DeviceID;
    }
  }
  return false;
}

const HidInterfaceInfo* PairedInterface(std::span<const HidInterfaceInfo> interfaces, std::size_t instance) {
  // The pointer refers into the caller's storage and is valid only as long as that is.
  return instance < interfaces.size() ? &interfaces[instance] : nullptr;
}

std::string HidProductName(const HidInterfaceInfo& info) { return NarrowText(info.productString, kNarrowTextSize - 1); }

std::vector<ListedCard> ListCards(Platform& platform) {
  std::vector<ListedCard> listed;
  for (const CaptureCard& card : CaptureCards(platform)) {
    // The size is read before the push, so positions run 1, 2, 3 across all models, while instance
    // starts again at 0 for each model.
    ListedCard entry{static_cast<int>(listed.size()) + 1, card.info, {}, {}, {}, {}, card.instance};
    std::vector<HidInterfaceInfo> interfaces = platform.hid->Enumerate(static_cast<std::uint16_t>(card.info.VendorID),
                                                                       static_cast<std::uint16_t>(card.info.ProductID));
    // A card without a partner interface is still listed, just without these four fields.
    if (const HidInterfaceInfo* paired = PairedInterface(interfaces, card.instance)) {
      entry.name = HidProductName(*paired);
      entry.hidPath = paired->path;
      entry.serial = NarrowText(paired->serialNumber, std::string::npos);
      entry.port = paired->portPath;
    }
    listed.push_back(std::move(entry));
  }
  return listed;
}

int CountCardsWaitingForRecovery(Platform& platform, std::span<const UsbIds> ids) {
  UsbControl* usb = platform.usbControl.get();
  return usb != nullptr ? usb->CountDevices(ids) : 0;
}

int CountCardsWaitingForRecovery(Platform& platform) {
  return CountCardsWaitingForRecovery(platform, firmware::kCypressRecoveryIds);
}

}  // namespace torvel
