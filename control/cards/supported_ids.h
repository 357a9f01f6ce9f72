// SPDX-License-Identifier: LGPL-2.1-or-later
// Which USB ids count as supported capture cards.
#pragma once

#include <array>
#include <cstdint>

namespace torvel {

inline constexpr std::size_t kSupportedIdSlots = 40;

// Vendor table: 10 vendors, the remaining slots empty (0).
extern const std::array<std::uint32_t, kSupportedIdSlots> kSupportedVendorIds;
// Product table: 40 products.
extern const std::array<std::uint32_t, kSupportedIdSlots> kSupportedProductIds;

// The family rule: a product id whose "%04X" form has "57" at positions 1 and 2 (…57…).
bool IsFamilyProductId(std::uint32_t productId);

// A device is supported when its vendor is in the vendor table and its product is in the product
// table or follows the family rule. The two tables are matched independently.
bool IsSupportedDevice(std::uint32_t vendorId, std::uint32_t productId);

}  // namespace torvel
