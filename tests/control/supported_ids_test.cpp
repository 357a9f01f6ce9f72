// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/cards/supported_ids.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/product_ids.h"

namespace torvel {
namespace {

bool InProductTable(std::uint32_t productId) {
  return std::find(kSupportedProductIds.begin(), kSupportedProductIds.end(), productId) != kSupportedProductIds.end();
}

TEST(SupportedIds, FamilyRuleLooksAtTheMiddleHexDigits) {
  struct Case {
    std::uint32_t productId;
    bool family;
  } cases[] = {{0x0570, true}, {0xF57F, true}, {0x5700, false}, {0x0057, false}, {0x0575, true}, {0x0A57, false}};
  for (const Case& c : cases) EXPECT_EQ(IsFamilyProductId(c.productId), c.family) << std::hex << c.productId;
}

TEST(SupportedIds, VendorAndProductTablesAreMatchedIndependently) {
  using namespace ids;
  EXPECT_TRUE(IsSupportedDevice(VID_A, PID_A19));  // family form, not in the product table
  EXPECT_TRUE(IsSupportedDevice(VID_D, PID_F01));  // a listed product with any listed vendor
  EXPECT_TRUE(IsSupportedDevice(kCypressVendorId, kFx3BootLoaderProductId));
  EXPECT_FALSE(IsSupportedDevice(0x1234, PID_A19));  // family form but an unknown vendor
  EXPECT_FALSE(IsSupportedDevice(VID_A, 0x1234));
  EXPECT_FALSE(IsSupportedDevice(0, PID_A19));  // the padding of the vendor table is no vendor
}

// The product configuration must satisfy every rule of the code.
TEST(SupportedIds, ProductConfigurationMakesEveryNamedModelOpenable) {
  for (const ProductSymbol& symbol : kProductSymbols) {
    if (!symbol.name.starts_with("PID_") || symbol.name.starts_with("PID_CY")) continue;
    EXPECT_TRUE(InProductTable(symbol.value) || IsFamilyProductId(symbol.value)) << symbol.name;
  }
  EXPECT_TRUE(IsFamilyProductId(ids::PID_A19));
  EXPECT_FALSE(InProductTable(ids::PID_A19));

  int sharing = 0, notSharing = 0;
  for (const ProductSymbol& symbol : kProductSymbols) {
    if (!symbol.name.starts_with("PID_A")) continue;
    ((symbol.value & 0x0FFF) == (ids::PID_A01 & 0x0FFF) ? sharing : notSharing)++;
  }
  EXPECT_GT(sharing, 1);  // PID_A01 itself and at least one other
  EXPECT_GT(notSharing, 0);
}

TEST(SupportedIds, TablesKeepTheirSizesAndOrder) {
  EXPECT_EQ(kSupportedVendorIds[0], kCypressVendorId);
  EXPECT_EQ(kSupportedVendorIds[9], ids::VID_I);
  EXPECT_EQ(kSupportedVendorIds[10], 0u);
  EXPECT_EQ(kSupportedProductIds[8], kFx3BootLoaderProductId);
  EXPECT_EQ(kSupportedProductIds[10], kFx3FlashProgrammerProductId);
  EXPECT_EQ(kSupportedProductIds[39], ids::PID_I01);
}

}  // namespace
}  // namespace torvel
