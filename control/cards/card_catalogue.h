// SPDX-License-Identifier: LGPL-2.1-or-later
// The card catalogue: the supported cards present on a platform, each paired with its HID interface,
// and the cards that wait in their FX3 boot loader. Free functions over the Platform, with no control
// object, so the CLI, the panel, the C API and the control object's open all pair cards one way.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/product_ids.h"
#include "control/capi/qzuvc.h"
#include "platform/platform.h"

namespace torvel {

// A supported capture device and its place among the capture devices of its model: the k-th capture
// device of a model pairs with that model's k-th HID interface (and its k-th capture filters).
struct CaptureCard {
  QZUVC_DEVICE_INFO info{};
  std::size_t instance = 0;  // 0-based among the devices of its model
};

// A card as the front ends list it.
struct ListedCard {
  int position = 0;  // 1-based, as the panel's "UVC 1" … "UVC 4"
  QZUVC_DEVICE_INFO info{};
  std::string name;          // product string of the card's HID interface; empty when it has none
  std::string hidPath;       // the card's HID interface; empty when it has none
  std::string serial;        // the USB serial its HID interface reports; empty when it has none
  std::string port;          // its USB port path ("1-2.3"); empty when unknown
  std::size_t instance = 0;  // 0-based among the capture devices of its model (CaptureCard::instance)
};

// The supported capture devices in the OS's enumeration order, each with its instance. Writes the
// class name or description that made each one a camera to the debug output, as the enumeration does.
std::vector<CaptureCard> CaptureCards(Platform& platform);

// The instance of the card `deviceId` of model `ids` among `cards`; when it is not among them, the
// number of cards of that model (an instance no HID interface pairs with).
std::size_t InstanceOf(std::span<const CaptureCard> cards, UsbIds ids, std::string_view deviceId);

// Whether instance `instance` of model `ids` among `cards` is the card `deviceId`.
bool IsInstanceOf(std::span<const CaptureCard> cards, UsbIds ids, std::size_t instance, std::string_view deviceId);

// The HID interface paired with instance `instance` of a model, out of that model's interfaces in
// enumeration order; null when the model has fewer interfaces.
const HidInterfaceInfo* PairedInterface(std::span<const HidInterfaceInfo> interfaces, std::size_t instance);

// The product string of an HID interface as a card's name.
std::string HidProductName(const HidInterfaceInfo& info);

// Every supported card, in enumeration order, paired with its HID interface.
std::vector<ListedCard> ListCards(Platform& platform);

// How many devices on the USB ids `ids` (by default every way the FX3 boot loader shows up) wait for
// a recovery image; 0 on a platform without USB control.
int CountCardsWaitingForRecovery(Platform& platform, std::span<const UsbIds> ids);
int CountCardsWaitingForRecovery(Platform& platform);

}  // namespace torvel
