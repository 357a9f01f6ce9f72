// SPDX-License-Identifier: LGPL-2.1-or-later
// Discovery and open against simulated cards: which cards are found, and which HID interface an
// open binds to (checked on the wire of the card that answered).
#include <gtest/gtest.h>

#include <array>

#include "control/my_uvc_control.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

class DiscoveryTest : public testing::SimFixture {
 protected:
  std::vector<QZUVC_DEVICE_INFO> Enumerate() {
    MyUVCControl probe(platform());
    std::vector<QZUVC_DEVICE_INFO> devices;
    int appended = probe.EnumerateCaptureDevices(devices);
    EXPECT_EQ(appended, static_cast<int>(devices.size()));
    return devices;
  }

  // Reads the OSD register through `control` and tells which card's wire got the request.
  int CardThatAnswers(MyUVCControl& control, int cards) {
    for (int card = 1; card <= cards; ++card) MarkWire(card);
    std::uint8_t osd = 0;
    EXPECT_EQ(control.ReadI2cData(&osd, 0x55, 0x07, 1), 1);
    for (int card = 1; card <= cards; ++card) {
      if (!WireSinceMark(card).empty()) return card;
    }
    return 0;
  }
};

TEST_F(DiscoveryTest, FindsEveryCardWithItsInstanceIdInBusOrder) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01}, 2);
  std::vector<QZUVC_DEVICE_INFO> devices = Enumerate();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_STREQ(devices[0].DeviceID, "USB\\VID_2E7F&PID_0F01\\TV000001");
  EXPECT_STREQ(devices[1].DeviceID, "USB\\VID_2E7F&PID_0F01\\TV000002");
  EXPECT_EQ(devices[1].VendorID, ids::VID_F);
  EXPECT_EQ(devices[1].ProductID, ids::PID_F01);
  EXPECT_NE(devices[0].DevicePath[0], '\0');
  // Each camera's matching class goes to the debug output channel.
  std::vector<std::string> texts = debugOutput().Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Camera\n"), 2);
}

TEST_F(DiscoveryTest, FamilyRuleHoldsOnlyForListedVendors) {
  StartBus(UsbIds{ids::VID_A, ids::PID_A19});
  ASSERT_EQ(Enumerate().size(), 1u);
  MyUVCControl control(platform());
  EXPECT_EQ(control.OpenByIds(ids::VID_A, ids::PID_A19), 1);

  StartBus(UsbIds{0x1234, 0x0570});  // family form, unknown vendor
  EXPECT_TRUE(Enumerate().empty());
  MyUVCControl other(platform());
  EXPECT_EQ(other.OpenByIds(0x1234, 0x0570), 0);
}

TEST_F(DiscoveryTest, SecondCardOfAModelOpensTheSecondHidInterface) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01}, 2);
  std::vector<QZUVC_DEVICE_INFO> devices = Enumerate();
  ASSERT_EQ(devices.size(), 2u);

  MyUVCControl second(platform());
  ASSERT_EQ(second.OpenByDeviceId(devices[1].DeviceID), 1);
  EXPECT_EQ(second.CurrentHidTag(), ids::PID_F01 | kHidTagFound);
  EXPECT_EQ(CardThatAnswers(second, 2), 2);

  MyUVCControl first(platform());
  ASSERT_EQ(first.OpenByDeviceId(devices[0].DeviceID), 1);
  EXPECT_EQ(CardThatAnswers(first, 2), 1);

  MyUVCControl byIds(platform());  // by ids: always the first interface of the model
  ASSERT_EQ(byIds.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  EXPECT_EQ(CardThatAnswers(byIds, 2), 1);
}

TEST_F(DiscoveryTest, InstanceIdWithoutProductPartIsSkippedAndRefused) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  ASSERT_TRUE(bus().SetInstanceId(1, "USB\\VID_2E7F\\TV000001"));
  EXPECT_TRUE(Enumerate().empty());
  MyUVCControl control(platform());
  EXPECT_EQ(control.OpenByDeviceId("USB\\VID_2E7F\\TV000001"), 0);
}

TEST_F(DiscoveryTest, IdMatchingNoRecordCountsPastEveryCardOfTheModel) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01}, 2);
  MyUVCControl control(platform());
  // k = 2 (both cards counted); there are exactly two HID interfaces, so there is no third.
  EXPECT_EQ(control.OpenByDeviceId("USB\\VID_2E7F&PID_0F01\\ELSEWHERE"), 0);

  // With a spare HID interface on the second card, the same id lands on it.
  StartBus(UsbIds{ids::VID_F, ids::PID_F01}, 2, 2);
  MyUVCControl spare(platform());
  EXPECT_EQ(spare.OpenByDeviceId("USB\\VID_2E7F&PID_0F01\\ELSEWHERE"), 1);
}

TEST_F(DiscoveryTest, RenamedProductOnlyWhenOpenedByIds) {
  StartBus(UsbIds{ids::VID_G, ids::PID_G01});
  MyUVCControl byIds(platform());
  ASSERT_EQ(byIds.OpenByIds(ids::VID_G, ids::PID_G01), 1);
  EXPECT_EQ(byIds.DeviceName(), "VR2210 USB");

  MyUVCControl byInstance(platform());
  ASSERT_EQ(byInstance.OpenByDeviceId(Enumerate().at(0).DeviceID), 1);
  EXPECT_EQ(byInstance.DeviceName(), "ZOLT USB 3.0 UVC UAC");
}

TEST_F(DiscoveryTest, OpenFailsWithoutAUsableCard) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  MyUVCControl control(platform());
  EXPECT_EQ(control.OpenByIds(ids::VID_F, ids::PID_F02), 0);  // supported, but none present
  EXPECT_EQ(control.LastError(), "no HID interface of 2e7f:0f02 is present");
  EXPECT_EQ(control.OpenByIds(0x1234, 0x5678), 0);  // not supported
  EXPECT_EQ(control.LastError(), "1234:5678 is not a supported card");
  EXPECT_EQ(control.OpenByDeviceId("no ids in here"), 0);
  EXPECT_EQ(control.LastStatus().kind(), StatusKind::InvalidInput);
  EXPECT_EQ(control.SelectHidTag(ids::PID_F01), 0u);
}

TEST_F(DiscoveryTest, CloseForgetsTheCard) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  MyUVCControl control(platform());
  ASSERT_EQ(control.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  ASSERT_EQ(control.ReopenHid(), 1);
  control.Close();
  EXPECT_EQ(control.VendorId(), -1);
  EXPECT_EQ(control.ProductId(), -1);
  EXPECT_FALSE(control.HidDeviceOpen());
}

TEST_F(DiscoveryTest, UsbDevicesMatchTheTableVendorAndAnyProductOrTheFamily) {
  StartBus(UsbIds{ids::VID_A, ids::PID_A19}, 2);
  std::array<QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> table{};
  table[0] = {ids::VID_A, ids::PID_A02};  // the vendor is listed; PID_A19 is matched by the family
  MyUVCControl control(platform());
  std::vector<QZUVC_DEVICE_INFO> devices;
  EXPECT_EQ(control.EnumerateUsbDevices(devices, table), 2);
  EXPECT_STREQ(devices[0].DeviceID, "USB\\VID_2E7A&PID_1573\\TV000001");

  table[0] = {ids::VID_B, ids::PID_A19};  // the product is listed, but not the vendor
  devices.clear();
  EXPECT_EQ(control.EnumerateUsbDevices(devices, table), 0);
}

}  // namespace
}  // namespace torvel
