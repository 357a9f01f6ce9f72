// Rules that pick out a group of models by their USB ids, each written once. Two rules look alike and
// must stay apart: the 4K family is vendor VID_F with one of its three products, while the
// connector numbering of the video inputs takes any card of vendor VID_F and any card with one of
// those three product ids.
#pragma once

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
  return vendorId == ids::VID_F || productId == ids::PID_F01 || productId == ids::PID_F02 ||
         productId == ids::PID_F03;
}

}  // namespace torvel
