// SPDX-License-Identifier: LGPL-2.1-or-later
// Rules that pick out a group of models by their USB ids, each written once. Two rules look alike and
// must stay apart: the 4K family is vendor VID_F with one of its three products, while the
// connector numbering of the video inputs takes any card of vendor VID_F and any card with one of
// those three product ids.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/product_ids.h"

namespace torvel {

// VID_F with PID_F01, PID_F02 or PID_F03: the cards with the extended signal status block
// (register 0x09) and with the EDID memories of the 4K family.
constexpr bool IsFourKFamily(int vendorId, int productId) {
  return vendorId == ids::VID_F &&
         (productId == ids::PID_F01 || productId == ids::PID_F02 || productId == ids::PID_F03);
}

// Cards whose video inputs are numbered connectors (HDMI is HDMI 1, DisplayPort HDMI 2, VGA RGB 1):
// vendor VID_F, or product PID_F01, PID_F02 or PID_F03 of any vendor.
constexpr bool NumbersVideoConnectors(int vendorId, int productId) {
  return vendorId == ids::VID_F || productId == ids::PID_F01 || productId == ids::PID_F02 || productId == ids::PID_F03;
}

// VID_F with PID_F01: the one model that carries the MachXO3 (its version is read, its firmware written).
constexpr bool CarriesXo3(int vendorId, int productId) { return vendorId == ids::VID_F && productId == ids::PID_F01; }

// VID_A with the low 12 bits of PID_A01 (sixteen product ids): one group for the EDID memory addresses.
constexpr bool SharesEdidOfA01(int vendorId, int productId) {
  return vendorId == ids::VID_A && (productId & 0x0FFF) == (ids::PID_A01 & 0x0FFF);
}

// VID_B with PID_B01 or PID_B02: one group for the EDID memory addresses.
constexpr bool IsVendorBPair(int vendorId, int productId) {
  return vendorId == ids::VID_B && (productId == ids::PID_B01 || productId == ids::PID_B02);
}

// The video input a model that numbers its connectors takes for `index`: HDMI (2) is HDMI 1 (4),
// DisplayPort (3) is HDMI 2 (5), VGA (1) is RGB 1 (6); any other index, and any other model, as it is.
constexpr int NumberedConnectorInput(int vendorId, int productId, int index) {
  if (!NumbersVideoConnectors(vendorId, productId)) return index;
  return index == 2 ? 4 : index == 3 ? 5 : index == 1 ? 6 : index;
}

// Products of VID_A whose HDMI and VGA inputs are the first HDMI and the first RGB connector.
inline constexpr std::uint16_t kConnectorCodedProducts[] = {ids::PID_A22, ids::PID_A21, ids::PID_A01};
constexpr bool CodesInputsAsConnectors(int vendorId, int productId) {
  return vendorId == ids::VID_A && std::find(std::begin(kConnectorCodedProducts), std::end(kConnectorCodedProducts),
                                             productId) != std::end(kConnectorCodedProducts);
}

// The video input (an index of the video-input table) a model takes for `index`: on those products
// HDMI (2) is HDMI 1 (4) and VGA (1) is RGB 1 (6); any other index, and any other model, as it is.
constexpr int ConnectorCodedInput(int vendorId, int productId, int index) {
  if (!CodesInputsAsConnectors(vendorId, productId)) return index;
  return index == 2 ? 4 : index == 1 ? 6 : index;
}

// VID_A with PID_A16 is traced as the "USB3.0 HD VIDEO CARD" when its capture starts.
constexpr bool IsHdVideoCard(int vendorId, int productId) {
  return vendorId == ids::VID_A && productId == ids::PID_A16;
}

// VID_C with PID_C08: when its audio capture device is not found under its name, it is tried under
// the second name before its own USB device.
constexpr bool RetriesAudioUnderSecondName(int vendorId, int productId) {
  return vendorId == ids::VID_C && productId == ids::PID_C08;
}

// Models with context-menu items of their own; the model with the EDID-mode items also has its mode
// read at open.
enum class ModelItems { PixelFormat, EdidMode };
struct ModelMenuRule {
  int vendorId;
  int productId;
  ModelItems items;
};
inline constexpr ModelMenuRule kModelMenuRules[] = {
    {ids::VID_A, ids::PID_A25, ModelItems::PixelFormat},
    {ids::VID_A, ids::PID_A24, ModelItems::EdidMode},
};
// The rule of a model; null for a model without items of its own.
constexpr const ModelMenuRule* ModelMenuRuleOf(int vendorId, int productId) {
  for (const ModelMenuRule& rule : kModelMenuRules) {
    if (rule.vendorId == vendorId && rule.productId == productId) return &rule;
  }
  return nullptr;
}

// The models whose delivered frame rate the panel measures (it counts their frames).
inline constexpr UsbIds kMeasuredModels[] = {
    {ids::VID_C, ids::PID_C01}, {ids::VID_C, ids::PID_C02}, {ids::VID_C, ids::PID_C03}, {ids::VID_C, ids::PID_C04},
    {ids::VID_C, ids::PID_C05}, {ids::VID_C, ids::PID_C06}, {ids::VID_C, ids::PID_C07}, {ids::VID_C, ids::PID_C08},
    {ids::VID_A, ids::PID_A06}, {ids::VID_G, ids::PID_G01},
};
constexpr bool IsMeasuredModel(int vendorId, int productId) {
  return std::any_of(std::begin(kMeasuredModels), std::end(kMeasuredModels),
                     [&](UsbIds ids) { return ids.vendorId == vendorId && ids.productId == productId; });
}

}  // namespace torvel
