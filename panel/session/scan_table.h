// SPDX-License-Identifier: LGPL-2.1-or-later
// The models the main window scans for (the models whose frame rate it measures are a model rule:
// control/cards/model_rules.h).
#pragma once

#include <algorithm>
#include <array>

#include "base/product_ids.h"
#include "control/capi/qzuvc.h"

namespace torvel::panel {

inline constexpr std::uint32_t kCypressVendor = 0x04B4;

// The supported-device table of every scan, in this order.
inline constexpr std::array<QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> kScanTable{{
    {ids::VID_I, ids::PID_I01}, {ids::VID_H, ids::PID_H01}, {ids::VID_H, ids::PID_H02}, {kCypressVendor, ids::PID_CY01},
    {ids::VID_C, ids::PID_C03}, {ids::VID_C, ids::PID_C05}, {ids::VID_C, ids::PID_C07}, {ids::VID_C, ids::PID_C02},
    {ids::VID_C, ids::PID_C01}, {ids::VID_D, ids::PID_D01}, {ids::VID_D, ids::PID_D02}, {ids::VID_D, ids::PID_D03},
    {ids::VID_D, ids::PID_D04}, {ids::VID_D, ids::PID_D05}, {ids::VID_A, ids::PID_A02}, {ids::VID_A, ids::PID_A03},
    {ids::VID_A, ids::PID_A04}, {ids::VID_A, ids::PID_A07}, {ids::VID_A, ids::PID_A08}, {ids::VID_A, ids::PID_A09},
    {ids::VID_A, ids::PID_A10}, {ids::VID_A, ids::PID_A11}, {ids::VID_A, ids::PID_A12}, {ids::VID_A, ids::PID_A13},
    {ids::VID_A, ids::PID_A14}, {ids::VID_A, ids::PID_A15}, {ids::VID_A, ids::PID_A16}, {ids::VID_A, ids::PID_A17},
    {ids::VID_A, ids::PID_A18}, {ids::VID_A, ids::PID_A19}, {ids::VID_A, ids::PID_A20},
}};
static_assert(std::none_of(kScanTable.begin(), kScanTable.end(), [](const auto& pair) { return pair.VendorID == 0; }),
              "every slot of the scan table holds a model");

}  // namespace torvel::panel
