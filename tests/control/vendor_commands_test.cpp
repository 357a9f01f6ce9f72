// SPDX-License-Identifier: LGPL-2.1-or-later
// The vendor command set against a simulated card: what each command put on the wire and what the
// card holds afterwards.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "base/hex.h"
#include "control/bridge/tone_map.h"
#include "control/my_uvc_control.h"
#include "tests/control/open_card_fixture.h"

namespace torvel {
namespace {

using testing::TraceCapture;

// "OUT 0b 55 <reg> <n> <data…>" zero-filled to the 37-byte report.
std::string WriteLine(std::uint8_t address, std::uint8_t reg, std::vector<std::uint8_t> data) {
  std::vector<std::uint8_t> report{0x0b, address, reg, static_cast<std::uint8_t>(data.size())};
  report.insert(report.end(), data.begin(), data.end());
  report.resize(37, 0);
  return "OUT " + HexBytes(report);
}

class VendorCommandsTest : public testing::OpenCardTest {
 protected:
};

TEST_F(VendorCommandsTest, VideoInputFollowsTheModelRules) {
  using namespace ids;
  struct Case {
    UsbIds model;
    int index;
    int code;  // -1: nothing is sent
  } cases[] = {
      {{VID_F, PID_F01}, 2, 0x10}, {{VID_F, PID_F01}, 3, 0x11}, {{VID_F, PID_F01}, 1, 0x20},
      {{VID_A, PID_A01}, 2, 0x10}, {{VID_A, PID_A01}, 1, 0x20}, {{VID_A, PID_A22}, 2, 0x10},
      {{VID_A, PID_A24}, 2, 0x02}, {{VID_A, PID_A24}, 1, 0x01}, {{VID_C, PID_C01}, 14, 0x60},
      {{VID_C, PID_C01}, 17, -1},  {{VID_C, PID_C01}, -1, -1},
  };
  for (const Case& c : cases) {
    Open(c.model);
    EXPECT_EQ(control_->SetVideoInput(c.index), 1) << ModelName(c.model) << " index " << c.index;
    std::vector<std::string> expected;
    if (c.code >= 0) expected.push_back(WriteLine(0x55, 0x09, {static_cast<std::uint8_t>(c.code)}));
    EXPECT_EQ(WireSinceMark(), expected) << ModelName(c.model) << " index " << c.index;
  }
}

TEST_F(VendorCommandsTest, SignalStatusBlocksDecode) {
  Open({ids::VID_F, ids::PID_F01});
  sim::Signal signal;  // 1920 × 1080, 60 fractional, locked: the block 01 80 07 38 04 3c 06
  signal.fractional = true;
  ASSERT_TRUE(bus().SetSignal(1, signal));
  EXPECT_EQ(bus().ReadRegister(1, 0x00, 7), (std::vector<std::uint8_t>{1, 0x80, 0x07, 0x38, 0x04, 60, 0x06}));
  SignalFormat format;
  ASSERT_EQ(control_->GetVideoFormatPollingRead(format), 1);
  EXPECT_EQ(format.width, 1920);
  EXPECT_EQ(format.height, 1080);
  EXPECT_EQ(format.frameRate, 60);
  EXPECT_TRUE(format.fractionalRate && format.locked && format.isochronous);
  EXPECT_FALSE(format.interlaced || format.hdcp);

  signal = {};  // flags 0x09: interlaced, not locked, HDCP
  signal.interlaced = true;
  signal.locked = false;
  signal.hdcp = true;
  signal.width = 720;
  signal.height = 576;
  signal.frameRate = 25;
  ASSERT_TRUE(bus().SetSignal(1, signal));
  ASSERT_EQ(control_->GetVideoFormatPollingRead(format), 1);
  EXPECT_TRUE(format.interlaced && format.hdcp);
  EXPECT_FALSE(format.locked || format.fractionalRate);
  SignalFormat extended;
  ASSERT_EQ(control_->GetExtendedVideoStatus(extended), 1);
  EXPECT_EQ(extended.width, 720);
  EXPECT_EQ(extended.height, 576);
  EXPECT_EQ(extended.frameRate, 25);
  EXPECT_TRUE(extended.interlaced && extended.hdcp && !extended.locked);
}

TEST_F(VendorCommandsTest, VersionsArePackedAsTheCardReportsThem) {
  Open({ids::VID_F, ids::PID_F01});
  std::uint32_t version = 0;
  std::uint8_t xo3 = 0;
  ASSERT_EQ(control_->GetFirmwareVer(version), 1);
  EXPECT_EQ(version, 0x21140b1au);  // FPGA 0x21, day 20, month 11, year 26
  ASSERT_EQ(control_->GetFirmwareVerFpgaXO3(xo3), 1);
  EXPECT_EQ(xo3, 0x12);
  MyUVCControl unopened(platform());
  EXPECT_EQ(unopened.GetFirmwareVer(version), 0);  // no ids: refused before any transfer
}

TEST_F(VendorCommandsTest, AudioInputPausesAfterAChangeAndIgnoresUnknownAnswers) {
  Open({ids::VID_F, ids::PID_F01});
  TraceCapture trace;
  ASSERT_EQ(control_->SetAudioInput(3), 1);
  EXPECT_EQ(WireSinceMark(), std::vector<std::string>{WriteLine(0x55, 0x08, {3})});
  EXPECT_EQ(clock().Slept(), std::chrono::milliseconds(500));
  EXPECT_TRUE(trace.Contains("SetAudioInput => QZUVC_I2S_LINE_IN_MIX : 0x55, 0x08, 0x03 "));
  MarkWire();
  EXPECT_EQ(control_->SetAudioInput(7), 0);  // refused before it is sent: no pause
  EXPECT_TRUE(WireSinceMark().empty());
  EXPECT_EQ(clock().Slept(), std::chrono::milliseconds(500));

  int value = -1;
  ASSERT_EQ(control_->GetAudioInput(value), 1);
  EXPECT_EQ(value, 3);
  ASSERT_TRUE(bus().PokeRegister(1, 0x08, {7}));  // a card answering outside 0-4
  value = 2;
  EXPECT_EQ(control_->GetAudioInput(value), 1);
  EXPECT_EQ(value, 2);
}

TEST_F(VendorCommandsTest, TransferModeWriteEndsWithAReset) {
  Open({ids::VID_F, ids::PID_F01});
  ASSERT_EQ(control_->SetTransferMode(0), 1);
  EXPECT_EQ(WireSinceMark(), (std::vector<std::string>{WriteLine(0x55, 0x00, {0}), "OUT 12 00", "EVENT reset"}));
  clock().Advance(std::chrono::seconds(5));
  bool isochronous = true;
  ASSERT_EQ(control_->GetTransferMode(isochronous), 1);
  EXPECT_FALSE(isochronous);
}

TEST_F(VendorCommandsTest, ColourBlockIsOneReadModifyWrite) {
  Open({ids::VID_F, ids::PID_F01});
  ASSERT_EQ(control_->SetHue(200), 1);
  std::vector<std::uint8_t> reply{128, 128, 128, 128, 128};
  reply.resize(37, 0);
  EXPECT_EQ(WireSinceMark(), (std::vector<std::string>{"OUT 09 55 0c 05", "IN 0a 37 -> " + HexBytes(reply),
                                                       WriteLine(0x55, 0x0c, {128, 128, 200, 128, 128})}));
  EXPECT_EQ(bus().ReadRegister(1, 0x0C, 5), (std::vector<std::uint8_t>{128, 128, 200, 128, 128}));

  // When the read fails nothing is written: the card leaves after taking the read request.
  ASSERT_TRUE(bus().UnplugAfterTransfers(1, 1));
  MarkWire();
  EXPECT_EQ(control_->SetBrightness(1), 0);
  EXPECT_EQ(WireSinceMark(), (std::vector<std::string>{"OUT 09 55 0c 05", "EVENT unplug"}));
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST_F(VendorCommandsTest, SerialNumberAndFilterNamesAreCheckedBeforeTheWire) {
  Open({ids::VID_F, ids::PID_F01});
  ASSERT_EQ(control_->ReopenHid(), 1);
  struct Case {
    int (MyUVCControl::*set)(const std::string&);
    std::uint8_t reg;
    std::string text;
    bool sent;
  } cases[] = {
      {&MyUVCControl::SetSerialNumber, 0x05, "AB12cd34", true},
      {&MyUVCControl::SetSerialNumber, 0x05, "AB12cd3", false},
      {&MyUVCControl::SetSerialNumber, 0x05, "AB12-d34", false},
      {&MyUVCControl::SetVideoCaptureFilterName, 0x02, std::string(30, 'v'), true},
      {&MyUVCControl::SetVideoCaptureFilterName, 0x02, std::string(31, 'v'), false},
      {&MyUVCControl::SetAudioCaptureFilterName, 0x03, "", true},                    // the same report as a clear
      {&MyUVCControl::SetVideoCaptureFilterName, 0x02, Repeat("\u20ac", 10), true},  // 30 bytes
      {&MyUVCControl::SetAudioCaptureFilterName, 0x03, "Studio\xff", false},         // not UTF-8
  };
  for (const Case& c : cases) {
    MarkWire();
    EXPECT_EQ(((*control_).*c.set)(c.text), c.sent ? 1 : 0) << c.text;
    std::vector<std::string> expected;
    if (c.sent) expected.push_back(WriteLine(0x55, c.reg, std::vector<std::uint8_t>(c.text.begin(), c.text.end())));
    EXPECT_EQ(WireSinceMark(), expected) << c.text;
  }
  MarkWire();
  ASSERT_EQ(control_->ClearAudioCaptureFilterName(), 1);
  EXPECT_EQ(WireSinceMark(), std::vector<std::string>{WriteLine(0x55, 0x03, {})});

  MarkWire();
  ASSERT_EQ(control_->UpdateCaptureFilterNameToFlash(), 1);
  EXPECT_EQ(WireSinceMark(), (std::vector<std::string>{WriteLine(0x55, 0x04, {1}), "OUT 12 00", "EVENT reset"}));
  clock().Advance(std::chrono::seconds(5));
  EXPECT_EQ(bus().wire().Cards().at(0).serial, "AB12cd34");  // the new serial shows after the reset
}

TEST_F(VendorCommandsTest, ToneMapTravelsAsBlocksAndTheCardRebuildsTheTable) {
  Open({ids::VID_F, ids::PID_F01});
  std::array<std::int16_t, 1024> identity{};
  std::iota(identity.begin(), identity.end(), 0);
  ASSERT_EQ(control_->WriteToneMappingTable(identity), 1);

  std::vector<std::string> wire = WireSinceMark();
  ASSERT_EQ(wire.size(), 32u);
  std::vector<std::uint8_t> block0(32, 1), block1(32, 1);
  block0[0] = 0x00;
  EXPECT_EQ(wire[0], WriteLine(0x5d, 0x00, block0));
  EXPECT_EQ(wire[1], WriteLine(0x5d, 0x0b, block1));
  EXPECT_TRUE(wire[31].starts_with("OUT 0b 5d fb 20"));
  EXPECT_EQ(bus().ToneMapTable(1), std::vector<std::int16_t>(identity.begin(), identity.end()));

  std::array<std::int16_t, 1024> inverted{};
  for (int i = 0; i < 1024; ++i) inverted[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(1023 - i);
  auto blocks = EncodeToneMap(inverted);
  EXPECT_EQ(blocks[0].header, 0x03);  // bits 8-9 of 1023
  EXPECT_EQ(blocks[0].data[0], 0xFF);
  EXPECT_EQ(blocks[5].data[7], 0xFF);  // -1 in eight bits
  ASSERT_EQ(control_->WriteToneMappingTable(inverted), 1);
  EXPECT_EQ(bus().ToneMapTable(1), std::vector<std::int16_t>(inverted.begin(), inverted.end()));
}

TEST_F(VendorCommandsTest, SettingsPersistInTheCard) {
  Open({ids::VID_F, ids::PID_F01});
  int osd = -1;
  std::uint8_t byte = 0;
  ASSERT_EQ(control_->EnableOsd(), 1);
  ASSERT_EQ(control_->GetOsdState(osd), 1);
  EXPECT_EQ(osd, 1);
  ASSERT_EQ(control_->SetHdrToSdrToneMapping(true), 1);
  ASSERT_EQ(control_->GetHdrToSdrToneMapping(byte), 1);
  EXPECT_EQ(byte, 1);
  ASSERT_EQ(control_->SetNativePixelFormat(1), 1);
  ASSERT_EQ(control_->SaveSetting(), 1);
  EXPECT_EQ(WireSinceMark().back(), WriteLine(0x55, 0x0f, {1}));
  MarkWire();
  EXPECT_EQ(control_->SetColorRange(3), 0);  // ranges are 0-2 only: nothing is sent
  EXPECT_EQ(control_->SetTransferMode(2), 0);
  EXPECT_TRUE(WireSinceMark().empty());
}

}  // namespace
}  // namespace torvel
