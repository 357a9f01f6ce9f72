// SPDX-License-Identifier: LGPL-2.1-or-later
// EDID transfers against a simulated card: the addresses its model uses, what its memories hold
// afterwards, and the failures the transfers now report.
#include <gtest/gtest.h>

#include <array>

#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/my_uvc_control.h"
#include "tests/control/open_card_fixture.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class EdidCommandsTest : public testing::OpenCardTest {
 protected:
  // The I2C address the first request on the wire went to.
  std::string FirstRequestAddress() {
    std::vector<std::string> wire = WireSinceMark();
    return wire.empty() ? "" : wire[0].substr(7, 2);
  }
};

TEST_F(EdidCommandsTest, PortsUseTheAddressesOfTheModel) {
  using namespace ids;
  struct Case {
    UsbIds model;
    int port;
    std::string address;
  } cases[] = {
      {{VID_A, PID_A21}, 2, "53"}, {{VID_A, PID_A21}, 0, "54"}, {{VID_A, PID_A21}, 1, "57"},
      {{VID_A, PID_A19}, 2, "50"},  // a VID_A product that does not share PID_A01's low 12 bits
      {{VID_F, PID_F02}, 3, "51"}, {{VID_F, PID_F02}, 1, "54"}, {{VID_B, PID_B01}, 0, "51"},
      {{VID_C, PID_C01}, 2, "50"},
  };
  for (const Case& c : cases) {
    Open(c.model);
    std::array<std::uint8_t, 256> edid{};
    control_->ReadEdid(edid.data(), c.port);
    EXPECT_EQ(FirstRequestAddress(), c.address) << ModelName(c.model) << " port " << c.port;
  }
}

TEST_F(EdidCommandsTest, WriteGoesInChunksAndIsReadBack) {
  Open({ids::VID_F, ids::PID_F01});
  Bytes edid(256, 0);
  for (int i = 0; i < 128; ++i)
    edid[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);  // a 128-byte file
  auto slept = clock().Slept();
  ASSERT_EQ(control_->WriteEdid(edid.data(), 0), 1);
  EXPECT_EQ(bus().ReadEdidMemory(1, 0x50), edid);
  EXPECT_EQ(clock().Slept() - slept, std::chrono::milliseconds(320));  // 10 ms after each of 32 chunks
  std::vector<std::string> wire = WireSinceMark();
  EXPECT_EQ(wire.size(), 2u + 32 * 3);  // probe, then write + read-back of each chunk
  EXPECT_TRUE(wire[2].starts_with("OUT 0b 50 00 08 ff fe fd fc fb fa f9 f8"));

  std::array<std::uint8_t, 256> back{};
  ASSERT_EQ(control_->ReadEdid(back.data(), 0), 1);
  EXPECT_EQ(Bytes(back.begin(), back.end()), edid);
}

TEST_F(EdidCommandsTest, MissingMemoryAndLostChunksFail) {
  Open({ids::VID_F, ids::PID_F01});
  Bytes before = bus().ReadEdidMemory(1, 0x50);
  ASSERT_TRUE(bus().RefuseEdidChunk(1, 0x50, 0x40));
  std::array<std::uint8_t, 256> edid{};
  EXPECT_EQ(control_->ReadEdid(edid.data(), 0), 0);  // the other chunks still arrive
  EXPECT_EQ(Bytes(edid.begin(), edid.begin() + 0x40), Bytes(before.begin(), before.begin() + 0x40));
  EXPECT_EQ(edid[0x40], 0);
  Bytes other(256, 0x11);
  EXPECT_EQ(control_->WriteEdid(other.data(), 0), 0);

  ASSERT_TRUE(bus().EdidMemoryAbsent(1, 0x51));
  MarkWire();
  EXPECT_EQ(control_->WriteEdid(other.data(), 3), 0);
  EXPECT_EQ(WireSinceMark().size(), 1u);  // the probe: nothing written
  std::array<std::uint8_t, 256> untouched{};
  untouched.fill(0x77);
  EXPECT_EQ(control_->ReadEdid(untouched.data(), 3), 0);
  EXPECT_EQ(untouched[0], 0x77);
}

TEST_F(EdidCommandsTest, FlatApiWrapsTheTransfers) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  qzuvc::UsePlatform(&platform());
  QZUVC_HANDLE handle = nullptr;
  int32_t ready = 0;
  ASSERT_EQ(QZUVC_OPEN_DEVICE(ids::VID_F, ids::PID_F01, &ready, &handle), QZUVC_RS_SUCCESS);
  Bytes edid(256, 0x3C);
  std::array<std::uint8_t, 256> back{};
  EXPECT_EQ(QZUVC_UPDATE_EDID_DATA(handle, edid.data(), 1), QZUVC_RS_SUCCESS);
  EXPECT_EQ(QZUVC_READ_EDID_DATA(handle, back.data(), 1), QZUVC_RS_SUCCESS);
  EXPECT_EQ(Bytes(back.begin(), back.end()), edid);
  EXPECT_EQ(bus().ReadEdidMemory(1, 0x54), edid);  // VGA of the 4K family
  EXPECT_EQ(QZUVC_READ_EDID_DATA(handle, nullptr, 0), QZUVC_RS_FAILED);
  QZUVC_CLOSE_DEVICE(handle);
  qzuvc::UsePlatform(nullptr);
}

}  // namespace
}  // namespace torvel
