// SPDX-License-Identifier: LGPL-2.1-or-later
// The two rules around the 4K family name different sets of cards: the 4K family (extended signal
// status, EDID memories) is vendor VID_F with PID_F01 … PID_F03 only, while the connector numbering of
// the video inputs takes every VID_F card and every card with one of those product ids. Each card
// below sits inside one rule and outside the other, and the card receives what its rules say.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "control/device_status.h"
#include "tests/control/open_card_fixture.h"

namespace torvel {
namespace {

using namespace ids;

class ModelRulesTest : public testing::OpenCardTest {
 protected:
  // The first request line the card received since the mark, e.g. "OUT 09 55 00 07 …".
  std::string FirstRequest() {
    std::vector<std::string> wire = WireSinceMark();
    MarkWire();
    return wire.empty() ? "" : wire[0].substr(0, 15);
  }
};

TEST_F(ModelRulesTest, FamilyAndConnectorNumberingAreSeparateRules) {
  struct Case {
    UsbIds model;
    const char* hdmiCode;     // what SetVideoInput(2) writes to register 0x09
    const char* signalPoll;   // the signal read: the extended block or the status block
    const char* displayPort;  // the EDID memory of port type 3
  } cases[] = {
      {{VID_F, PID_F03}, "10", "OUT 09 55 09 20", "OUT 09 51 00 08"},  // in both
      {{VID_F, PID_B01}, "10", "OUT 09 55 00 07", "OUT 09 50 00 08"},  // VID_F, not of the family
      {{VID_A, PID_F01}, "10", "OUT 09 55 00 07", "OUT 09 50 00 08"},  // a family product id, not VID_F
      {{VID_B, PID_B01}, "02", "OUT 09 55 00 07", "OUT 09 50 00 08"},  // in neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ModelName(c.model));
    Open(c.model);
    ASSERT_EQ(control_->SetVideoInput(2), 1);
    std::vector<std::string> wire = WireSinceMark();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].substr(0, 18), std::string("OUT 0b 55 09 01 ") + c.hdmiCode);
    MarkWire();
    ReadSignal(*control_);
    EXPECT_EQ(FirstRequest(), c.signalPoll);
    std::array<std::uint8_t, 256> edid{};
    control_->ReadEdid(edid.data(), 3);
    EXPECT_EQ(FirstRequest(), c.displayPort);
  }
}

}  // namespace
}  // namespace torvel
