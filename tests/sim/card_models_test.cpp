// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/model/card_models.h"

#include <gtest/gtest.h>

namespace torvel::sim {
namespace {

TEST(CardModels, ProductStringsAndExtendedStatusByModel) {
  struct Case {
    UsbIds ids;
    std::string_view product;
    bool extendedStatus;
  };
  const Case cases[] = {
      {{ids::VID_G, ids::PID_G01}, "ZOLT USB 3.0 UVC UAC", false},
      {{ids::VID_I, ids::PID_I01}, "KAVREN USB 3.0 UVC UAC", false},
      {{ids::VID_F, ids::PID_F01}, "Torvel 4K60 Capture", true},
      {{ids::VID_F, ids::PID_F02}, "Torvel 4K30 Capture", true},
      {{ids::VID_F, ids::PID_F03}, "Torvel 4K Pro Capture", true},
      {{ids::VID_A, ids::PID_A24}, "Torvel HD Dual Capture", false},
      {{ids::VID_A, ids::PID_F01}, "USB 3.0 Capture", true},  // the product alone brings the block
      {{ids::VID_F, ids::PID_B01}, "USB 3.0 Capture", true},  // so does the vendor
      {{ids::VID_B, ids::PID_B01}, "USB 3.0 Capture", false},
  };
  for (const Case& c : cases) {
    CardModel model = DescribeModel(c.ids);
    EXPECT_EQ(model.product, c.product) << ModelName(c.ids);
    EXPECT_EQ(model.manufacturer, "Torvel Devices");
    EXPECT_EQ(model.extendedStatus, c.extendedStatus) << ModelName(c.ids);
  }
}

}  // namespace
}  // namespace torvel::sim
