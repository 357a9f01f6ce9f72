// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/cards/supported_ids.h"

#include <algorithm>
#include <cstdio>

#include "base/product_ids.h"

namespace torvel {

using namespace ids;

const std::array<std::uint32_t, kSupportedIdSlots> kSupportedVendorIds = {
    kCypressVendorId, VID_A, VID_B, VID_C, VID_D, VID_E, VID_F, VID_G, VID_H, VID_I,
};

// The table is full: one more product needs a larger kSupportedIdSlots, which lengthens the vendor
// table as well. The order of entries does not matter to InTable.
const std::array<std::uint32_t, kSupportedIdSlots> kSupportedProductIds = {
    PID_T01,
    PID_T02,
    PID_T03,
    PID_CY01,
    PID_T04,
    PID_T05,
    PID_T06,
    PID_T07,
    kFx3BootLoaderProductId,
    PID_T08,
    kFx3FlashProgrammerProductId,
    PID_T09,
    PID_T10,
    PID_T11,
    PID_C01,
    PID_C03,
    PID_T12,
    PID_C04,
    PID_T13,
    PID_A26,
    PID_T14,
    PID_T15,
    PID_T16,
    PID_F01,
    PID_A21,
    PID_C06,
    PID_C05,
    PID_F02,
    PID_T17,
    PID_C08,
    PID_T18,
    PID_B01,
    PID_A01,
    PID_B02,
    PID_F03,
    PID_A04,
    PID_C02,
    PID_C07,
    PID_G01,
    PID_I01,
};

namespace {

// Empty slots pad the vendor table; they hold no vendor, so id 0 never matches one.
bool InTable(const std::array<std::uint32_t, kSupportedIdSlots>& table, std::uint32_t id) {
  return id != 0 && std::find(table.begin(), table.end(), id) != table.end();
}

}  // namespace

bool IsFamilyProductId(std::uint32_t productId) {
  char text[12];
  // Padding to four digits keeps positions 1 and 2 valid. 0x0572 prints as 0572 and matches;
  // 0x5720 does not, as its position 1 holds 7. A 32-bit id takes at most eight digits and the
  // terminator, which fits the buffer.
  std::snprintf(text, sizeof(text), "%04X", productId);
  return text[1] == '5' && text[2] == '7';
}

// Vendor and product need not belong together: VID_B with PID_F01 passes as well.
bool IsSupportedDevice(std::uint32_t vendorId, std::uint32_t productId) {
  return InTable(kSupportedVendorIds, vendorId) &&
         (InTable(kSupportedProductIds, productId) || IsFamilyProductId(productId));
}

}  // namespace torvel
