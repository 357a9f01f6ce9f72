// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/model/card_models.h"

namespace torvel::sim {
namespace {

// 0 in a row's ids matches any id.
struct ModelRow {
  UsbIds ids;
  std::string_view product;
};

constexpr ModelRow kProducts[] = {
    {{ids::VID_G, ids::PID_G01}, "ZOLT USB 3.0 UVC UAC"},  {{ids::VID_I, ids::PID_I01}, "KAVREN USB 3.0 UVC UAC"},
    {{ids::VID_F, ids::PID_F01}, "Torvel 4K60 Capture"},   {{ids::VID_F, ids::PID_F02}, "Torvel 4K30 Capture"},
    {{ids::VID_F, ids::PID_F03}, "Torvel 4K Pro Capture"}, {{ids::VID_A, ids::PID_A24}, "Torvel HD Dual Capture"},
};

// Models whose controller has the extended status block.
constexpr UsbIds kExtendedStatus[] = {
    {ids::VID_F, 0},
    {0, ids::PID_F01},
    {0, ids::PID_F02},
    {0, ids::PID_F03},
};

// Models that ship a firmware older than the version block's AA 55 markers.
constexpr UsbIds kWithoutVersionMarkers[] = {
    {ids::VID_I, ids::PID_I01},
};

bool Matches(UsbIds pattern, UsbIds ids) {
  return (pattern.vendorId == 0 || pattern.vendorId == ids.vendorId) &&
         (pattern.productId == 0 || pattern.productId == ids.productId);
}

}  // namespace

CardModel DescribeModel(UsbIds ids) {
  CardModel model;
  for (const ModelRow& row : kProducts) {
    if (Matches(row.ids, ids)) {
      model.product = row.product;
      break;
    }
  }
  for (UsbIds pattern : kExtendedStatus) {
    if (Matches(pattern, ids)) model.extendedStatus = true;
  }
  for (UsbIds pattern : kWithoutVersionMarkers) {
    if (Matches(pattern, ids)) model.versionMarkers = false;
  }
  return model;
}

}  // namespace torvel::sim
