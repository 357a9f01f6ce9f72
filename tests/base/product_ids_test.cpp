// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/product_ids.h"

#include <gtest/gtest.h>

#include <set>

namespace torvel {
namespace {

TEST(ProductIds, SymbolsAreUniqueByKind) {
  std::set<std::string_view> names;
  std::set<std::uint16_t> vendors, products;
  for (const ProductSymbol& symbol : kProductSymbols) {
    EXPECT_TRUE(names.insert(symbol.name).second) << symbol.name;
    auto& values = symbol.name.starts_with("VID_") ? vendors : products;
    EXPECT_TRUE(values.insert(symbol.value).second) << symbol.name << " repeats a value";
  }
}

TEST(ProductIds, ParseModelAcceptsSymbolsAndNumbers) {
  struct Case {
    std::string_view text;
    std::optional<UsbIds> expected;
  } cases[] = {
      {"VID_F:PID_F01", UsbIds{ids::VID_F, ids::PID_F01}},
      {"0x2e7f:0x0f01", UsbIds{0x2E7F, 0x0F01}},
      {"2E7F:F01", UsbIds{0x2E7F, 0x0F01}},
      {"VID_F:0x1234", UsbIds{ids::VID_F, 0x1234}},
      {"VID_Z:PID_F01", std::nullopt},
      {"PID_F01:VID_F", std::nullopt},  // halves of the wrong kind
      {"0x12345:0x1", std::nullopt},
      {"VID_F", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseModel(c.text), c.expected) << c.text;
}

TEST(ProductIds, ModelNameRoundTrips) {
  EXPECT_EQ(ModelName({ids::VID_A, ids::PID_A24}), "VID_A:PID_A24");
  EXPECT_EQ(ModelName({0x1234, 0x0001}), "0x1234:0x0001");
  EXPECT_EQ(ParseModel(ModelName({ids::VID_C, ids::PID_C08})), (UsbIds{ids::VID_C, ids::PID_C08}));
}

}  // namespace
}  // namespace torvel
