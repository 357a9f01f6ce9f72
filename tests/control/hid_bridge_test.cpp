// SPDX-License-Identifier: LGPL-2.1-or-later
// The HID I2C bridge against a simulated card: what the card received and what the host returned.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "base/hex.h"
#include "control/my_uvc_control.h"
#include "tests/control/open_card_fixture.h"

namespace torvel {
namespace {

using testing::TraceCapture;

class HidBridgeTest : public testing::OpenCardTest {
 protected:
  void SetUp() override { Open(UsbIds{ids::VID_F, ids::PID_F01}); }

  // The hex of a 37-byte report/reply: the given leading bytes, then zeros.
  static std::string Padded(std::vector<std::uint8_t> bytes) {
    bytes.resize(37, 0);
    return HexBytes(bytes);
  }
};

TEST_F(HidBridgeTest, ReadSendsTheRequestAndReturnsReplyBytesFromByteZero) {
  std::array<std::uint8_t, 4> version{};
  ASSERT_EQ(control_->ReadI2cData(version.data(), 0x55, 0x02, 4), 1);

  EXPECT_EQ(WireSinceMark(), (std::vector<std::string>{
                                 "OUT 09 55 02 04",
                                 "IN 0a 37 -> " + Padded({0x1a, 0x0b, 0x14, 0x21}),
                             }));
  EXPECT_EQ(version, (std::array<std::uint8_t, 4>{0x1a, 0x0b, 0x14, 0x21}));
}

TEST_F(HidBridgeTest, WritesCarryTheWholeDataAreaZeroFilled) {
  // Count 0 clears a stored string: the header with n = 0 and an all-zero data area.
  ASSERT_EQ(control_->WriteI2cData(nullptr, 0, 0x55, 0x02), 1);
  // 33 bytes fill bytes 4 … 36 exactly. No register takes that many, so the card refuses it, but
  // it must have received the whole report.
  std::vector<std::uint8_t> full(33);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(0xC0 + i);
  control_->WriteI2cData(full.data(), 33, 0x55, 0x05);

  std::vector<std::uint8_t> expectedFull{0x0b, 0x55, 0x05, 33};
  expectedFull.insert(expectedFull.end(), full.begin(), full.end());
  EXPECT_EQ(WireSinceMark(),
            (std::vector<std::string>{"OUT " + Padded({0x0b, 0x55, 0x02, 0x00}), "OUT " + HexBytes(expectedFull)}));
}

TEST_F(HidBridgeTest, CountsThatCannotTravelAreRefusedBeforeTheWire) {
  std::array<std::uint8_t, 64> buffer{};
  EXPECT_EQ(control_->WriteI2cData(buffer.data(), 34, 0x55, 0x02), 0);
  EXPECT_EQ(control_->ReadI2cData(buffer.data(), 0x55, 0x02, 38), 0);
  EXPECT_EQ(control_->ReadI2cData(buffer.data(), 0x55, 0x02, -1), 0);
  EXPECT_TRUE(WireSinceMark().empty());
}

TEST_F(HidBridgeTest, UnpluggedCardFailsBothTransfersSilently) {
  TraceCapture trace;
  ASSERT_TRUE(bus().Unplug(1));
  MarkWire();
  std::uint8_t byte = 1;
  EXPECT_EQ(control_->ReadI2cData(&byte, 0x55, 0x07, 1), 0);
  EXPECT_EQ(control_->WriteI2cData(&byte, 1, 0x55, 0x07), 0);
  EXPECT_FALSE(control_->HidDeviceOpen());
  EXPECT_FALSE(trace.Contains("hid_report"));
  EXPECT_TRUE(WireSinceMark().empty());
}

TEST_F(HidBridgeTest, RefusedRequestAndReplyAreTraced) {
  TraceCapture trace;
  std::uint8_t byte = 0;
  EXPECT_EQ(control_->ReadI2cData(&byte, 0x42, 0x00, 1), 0);  // nothing answers at 0x42
  EXPECT_TRUE(trace.Contains("ReadI2cData : hid_report_write fail ! "));
  byte = 0xFF;  // not a video input code
  EXPECT_EQ(control_->WriteI2cData(&byte, 1, 0x55, 0x09), 0);
  EXPECT_TRUE(trace.Contains("WriteI2cData : hid_report_write fail ! "));
}

// A failed transfer leaves its reason on the object: the step, then the simulator's own text, each
// from the moment the card stopped cooperating. A later success does not wipe it.
TEST_F(HidBridgeTest, FailuresLeaveTheStepAndTheDevicesReason) {
  std::uint8_t byte = 0xFF;
  EXPECT_TRUE(control_->LastStatus().ok());
  struct Case {
    std::function<int()> transfer;
    std::function<void()> before;
    StatusKind kind;
    std::string reason;
  } cases[] = {
      {[&] { return control_->ReadI2cData(&byte, 0x42, 0x00, 1); }, [] {}, StatusKind::Failed,
       "read register 0x00 of 0x42: send request: no I2C device at 0x42"},
      {[&] { return control_->WriteI2cData(&byte, 1, 0x55, 0x09); }, [] {}, StatusKind::Failed,
       "write register 0x09 of 0x55: send report: register 0x09 refused the value ff"},
      {[&] { return control_->ReadI2cData(&byte, 0x55, 0x02, 38); }, [] {}, StatusKind::InvalidInput,
       "read register 0x02 of 0x55: a read takes 0 to 37 bytes, not 38"},
      // The card leaves between request and reply.
      {[&] { return control_->ReadI2cData(&byte, 0x55, 0x07, 1); }, [&] { bus().UnplugAfterTransfers(1, 1); },
       StatusKind::Failed, "read register 0x07 of 0x55: fetch reply: device not present"},
      // Gone before the transfer: the HID interface cannot be opened.
      {[&] { return control_->WriteI2cData(&byte, 1, 0x55, 0x07); }, [] {}, StatusKind::Failed,
       "write register 0x07 of 0x55: sim:card1/hid0: device not present"},
      {[&] { return control_->GetFirmwareVerFpgaXO3(byte); }, [] {}, StatusKind::Failed,
       "open the card's HID interface: sim:card1/hid0: device not present"},
  };
  for (const Case& c : cases) {
    c.before();
    EXPECT_EQ(c.transfer(), 0) << c.reason;
    EXPECT_EQ(control_->LastStatus().kind(), c.kind) << c.reason;
    EXPECT_EQ(control_->LastError(), c.reason);
  }
  ASSERT_TRUE(bus().ClearFaults(1));
  ASSERT_EQ(control_->ReadI2cData(&byte, 0x55, 0x07, 1), 1);
  EXPECT_EQ(control_->LastError(), cases[std::size(cases) - 1].reason);
}

TEST_F(HidBridgeTest, SuccessfulTransfersTraceTheirBytes) {
  TraceCapture trace;
  std::array<std::uint8_t, 2> bytes{};
  ASSERT_EQ(control_->ReadI2cData(bytes.data(), 0x55, 0x02, 2), 1);
  std::uint8_t on = 1;
  ASSERT_EQ(control_->WriteI2cData(&on, 1, 0x55, 0x07), 1);
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                               "[UVC.TORVEL] ReadI2cData : hid_report_read ok ! ",
                               "[UVC.TORVEL] ReadI2cData :  0x1A  0x0B  ",
                               "[UVC.TORVEL] WriteI2cData :  0x01  ",
                               "[UVC.TORVEL] WriteI2cData : hid_report_write ok ! ",
                           }));
}

TEST_F(HidBridgeTest, ObjectWithoutAHidInterfaceNeverTouchesTheDevice) {
  MyUVCControl unopened(platform());  // currentHidTag lacks bit 20
  std::uint8_t byte = 0;
  EXPECT_EQ(unopened.ReadI2cData(&byte, 0x55, 0x07, 1), 0);
  EXPECT_EQ(unopened.WriteI2cData(&byte, 1, 0x55, 0x07), 0);
  EXPECT_EQ(unopened.ReopenHid(), 0);
  EXPECT_TRUE(WireSinceMark().empty());
}

TEST_F(HidBridgeTest, TwoThreadsAlternateWholeRequestReplyPairs) {
  auto reader = [this](std::uint8_t reg, std::size_t length) {
    std::array<std::uint8_t, 8> buffer{};
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(control_->ReadI2cData(buffer.data(), 0x55, reg, static_cast<int>(length)), 1);
    }
  };
  std::thread status(reader, 0x00, 7);
  std::thread version(reader, 0x02, 8);
  status.join();
  version.join();

  std::vector<std::string> wire = WireSinceMark();
  ASSERT_EQ(wire.size(), 200u);
  for (std::size_t i = 0; i < wire.size(); i += 2) {
    ASSERT_TRUE(wire[i] == "OUT 09 55 00 07" || wire[i] == "OUT 09 55 02 08") << wire[i];
    ASSERT_TRUE(wire[i + 1].starts_with("IN 0a 37 -> ")) << wire[i + 1];
    // Each reply is the one its request asked for: the version block starts with its date byte.
    bool versionReply = wire[i + 1].starts_with("IN 0a 37 -> 1a 0b 14 21");
    EXPECT_EQ(versionReply, wire[i] == "OUT 09 55 02 08") << i;
  }
}

TEST_F(HidBridgeTest, ResetSendsTheResetReportAndTheCardLeaves) {
  TraceCapture trace;
  control_->ResetDevice();
  std::vector<std::string> wire = WireSinceMark();
  ASSERT_GE(wire.size(), 2u);
  EXPECT_EQ(wire[0], "OUT 12 00");
  EXPECT_EQ(wire[1], "EVENT reset");
  EXPECT_TRUE(trace.Contains("SetTransferMode => RESET THE DEVICE "));
  EXPECT_TRUE(trace.Contains("SetTransferMode : Success to reset device ! "));

  // Gone until the reset delay has passed; then it answers again with no new open.
  std::uint8_t byte = 0;
  EXPECT_EQ(control_->ReadI2cData(&byte, 0x55, 0x07, 1), 0);
  clock().Advance(std::chrono::seconds(5));
  EXPECT_EQ(control_->ReadI2cData(&byte, 0x55, 0x07, 1), 1);
}

TEST_F(HidBridgeTest, ResetOfAnUnreachableCardSendsAndTracesNothing) {
  ASSERT_TRUE(bus().Unplug(1));
  MarkWire();
  TraceCapture trace;
  control_->ResetDevice();
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_TRUE(WireSinceMark().empty());
}

TEST_F(HidBridgeTest, HidStringsComeFromTheOpenInterface) {
  std::string product, manufacturer;
  ASSERT_EQ(control_->GetHidProductString(product), 1);
  ASSERT_EQ(control_->GetHidManufacturerString(manufacturer), 1);
  EXPECT_EQ(product, "Torvel 4K60 Capture");
  EXPECT_EQ(manufacturer, "Torvel Devices");
  ASSERT_TRUE(bus().Unplug(1));
  EXPECT_EQ(control_->GetHidProductString(product), 0);
}

}  // namespace
}  // namespace torvel
