// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated backends of the platform seams, as the core sees the bus through them.
#include "sim/backends/sim_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

class SimPlatformTest : public StateDirectoryTest {
 protected:
  // A platform on the directory whose clock the test moves.
  std::unique_ptr<Platform> MakePlatform() {
    auto clock = std::make_unique<VirtualClock>();
    platformClock_ = clock.get();
    return CreateSimulatedPlatform(directory_, std::move(clock));
  }

  VirtualClock* platformClock_ = nullptr;
};

TEST_F(SimPlatformTest, EnumeratesEveryInterfaceOfEveryPresentCard) {
  InitBus(kF01, 2, 2);
  std::unique_ptr<Platform> platform = MakePlatform();
  EXPECT_TRUE(platform->IsSimulated());
  EXPECT_EQ(platform->simulatorDirectory, directory_);

  std::vector<HidInterfaceInfo> found = platform->hid->Enumerate(0, 0);
  ASSERT_EQ(found.size(), 4u);
  const char* paths[] = {"sim:card1/hid0", "sim:card1/hid1", "sim:card2/hid0", "sim:card2/hid1"};
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].path, paths[i]);
    EXPECT_EQ(found[i].interfaceNumber, static_cast<int>(i % 2));
    EXPECT_EQ(found[i].vendorId, kF01.vendorId);
    EXPECT_EQ(found[i].productId, kF01.productId);
    EXPECT_EQ(found[i].productString, L"Torvel 4K60 Capture");
    EXPECT_EQ(found[i].manufacturerString, L"Torvel Devices");
  }
  EXPECT_EQ(found[2].serialNumber, L"TV000002");

  EXPECT_EQ(platform->hid->Enumerate(ids::VID_F, 0).size(), 4u);
  EXPECT_EQ(platform->hid->Enumerate(0, ids::PID_F01).size(), 4u);
  EXPECT_TRUE(platform->hid->Enumerate(ids::VID_G, 0).empty());
  EXPECT_TRUE(platform->hid->Enumerate(ids::VID_F, ids::PID_F02).empty());

  ASSERT_TRUE(OpenBus()->Unplug(1));
  found = platform->hid->Enumerate(0, 0);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, "sim:card2/hid0");
}

TEST_F(SimPlatformTest, OpenDeviceTalksToTheCard) {
  InitBus(kF01);
  std::unique_ptr<Platform> platform = MakePlatform();
  std::unique_ptr<HidDevice> device = platform->hid->Open("sim:card1/hid0");
  ASSERT_NE(device, nullptr) << platform->hid->LastError();

  ASSERT_TRUE(device->SetOutputReport(ReadRequest(0x55, 0x0D, 1))) << device->LastError();
  Bytes reply = ReplyBuffer();
  ASSERT_TRUE(device->GetInputReport(reply)) << device->LastError();
  EXPECT_EQ(reply[0], 0x12);
  EXPECT_FALSE(device->SetFeatureReport(Bytes{0x01, 0x02}));
  EXPECT_FALSE(device->LastError().empty());
  EXPECT_EQ(WireLines(), (std::vector<std::string>{"OUT 09 55 0d 01",
                                                   "IN 0a 37 -> 12" +
                                                       [] {
                                                         std::string zeros;
                                                         for (int i = 0; i < 36; ++i) zeros += " 00";
                                                         return zeros;
                                                       }(),
                                                   "FEAT 01 02"}));

  std::wstring text;
  ASSERT_TRUE(device->GetProductString(text));
  EXPECT_EQ(text, L"Torvel 4K60 Capture");
  ASSERT_TRUE(device->GetManufacturerString(text));
  EXPECT_EQ(text, L"Torvel Devices");
}

TEST_F(SimPlatformTest, DeviceOfAnAbsentCardFails) {
  InitBus(kF01);
  std::unique_ptr<Platform> platform = MakePlatform();
  std::unique_ptr<HidDevice> device = platform->hid->Open("sim:card1/hid0");
  ASSERT_NE(device, nullptr);

  ASSERT_TRUE(device->SetOutputReport(Bytes{0x12, 0x00}));
  std::wstring text;
  EXPECT_FALSE(device->GetProductString(text));
  EXPECT_FALSE(device->SetOutputReport(ReadRequest(0x55, 0x02, 4)));
  EXPECT_EQ(device->LastError(), "device not present");
  EXPECT_EQ(platform->hid->Open("sim:card1/hid0"), nullptr);
  EXPECT_FALSE(platform->hid->LastError().empty());

  platformClock_->Advance(std::chrono::milliseconds(500));
  EXPECT_NE(platform->hid->Open("sim:card1/hid0"), nullptr) << "back after the reset delay";
}

TEST_F(SimPlatformTest, OpenRefusesPathsOfNoInterface) {
  InitBus(kF01);
  std::unique_ptr<Platform> platform = MakePlatform();
  for (const char* path :
       {"sim:card2/hid0", "sim:card1/hid1", "sim:card1/hid", "sim:card1/hid0x", "/dev/hidraw0", ""}) {
    EXPECT_EQ(platform->hid->Open(path), nullptr) << path;
    EXPECT_FALSE(platform->hid->LastError().empty()) << path;
  }
}

TEST_F(SimPlatformTest, DeviceDatabaseListsEachCardsFunctions) {
  InitBus(kF01, 2);
  ASSERT_TRUE(OpenBus()->SetInstanceId(2, "USB\\VID_2E7F&PID_0F01\\5&ABC&0&3"));
  std::unique_ptr<Platform> platform = MakePlatform();

  std::vector<PresentDevice> devices = platform->devices->PresentDevices();
  ASSERT_EQ(devices.size(), 7u);
  EXPECT_NE(devices[0].className, "Camera") << "something that is no camera comes first";
  std::vector<PresentDevice> cameras;
  for (const PresentDevice& device : devices) {
    if (device.className == "Camera") cameras.push_back(device);
  }
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].classDescription, "Cameras");
  EXPECT_EQ(cameras[0].instanceId, "USB\\VID_2E7F&PID_0F01\\TV000001");
  EXPECT_EQ(cameras[0].interfacePath, "sim:card1/video");
  EXPECT_EQ(cameras[1].instanceId, "USB\\VID_2E7F&PID_0F01\\5&ABC&0&3");
  EXPECT_EQ(
      std::count_if(devices.begin(), devices.end(), [](const PresentDevice& d) { return d.className == "MEDIA"; }), 2);
  EXPECT_EQ(
      std::count_if(devices.begin(), devices.end(), [](const PresentDevice& d) { return d.className == "HIDClass"; }),
      2);

  std::vector<UsbDeviceInterface> usb = platform->devices->UsbDeviceInterfaces();
  ASSERT_EQ(usb.size(), 2u);
  EXPECT_EQ(usb[0].path, "sim:usb#vid_2e7f&pid_0f01#TV000001");
  EXPECT_EQ(usb[0].instanceId, "USB\\VID_2E7F&PID_0F01\\TV000001");

  ASSERT_TRUE(OpenBus()->Unplug(1));
  ASSERT_EQ(platform->devices->UsbDeviceInterfaces().size(), 1u);
  EXPECT_EQ(platform->devices->PresentDevices().size(), 4u);
}

TEST_F(SimPlatformTest, HotplugReportsBusEventsSinceItStarted) {
  InitBus(kF01);
  ASSERT_TRUE(OpenBus()->Unplug(1));
  ASSERT_TRUE(OpenBus()->ClearFaults(1));
  std::unique_ptr<Platform> platform = MakePlatform();
  std::unique_ptr<UsbHotplugSubscription> hotplug = platform->hotplug->Subscribe();
  EXPECT_GE(hotplug->Fd(), 0) << hotplug->LastError();
  EXPECT_TRUE(hotplug->ReadEvents().empty()) << "events before the subscription are old news";

  std::unique_ptr<HidDevice> device = platform->hid->Open("sim:card1/hid0");
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->SetOutputReport(Bytes{0x12, 0x00}));
  std::vector<UsbEvent> events = hotplug->ReadEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UsbEventKind::Removal);
  EXPECT_EQ(events[0].vendorId, kF01.vendorId);
  EXPECT_EQ(events[0].productId, kF01.productId);
  EXPECT_TRUE(hotplug->ReadEvents().empty());

  platformClock_->Advance(std::chrono::milliseconds(500));
  events = hotplug->ReadEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UsbEventKind::Arrival);
}

TEST_F(SimPlatformTest, DirectoryWithoutABusLooksLikeAMachineWithoutCards) {
  std::unique_ptr<Platform> platform = MakePlatform();
  EXPECT_TRUE(platform->hid->Enumerate(0, 0).empty());
  EXPECT_EQ(platform->hid->Open("sim:card1/hid0"), nullptr);
  EXPECT_NE(platform->hid->LastError().find("no simulated bus"), std::string::npos) << platform->hid->LastError();
  EXPECT_TRUE(platform->devices->PresentDevices().empty());
  EXPECT_TRUE(platform->devices->UsbDeviceInterfaces().empty());
  std::unique_ptr<UsbHotplugSubscription> hotplug = platform->hotplug->Subscribe();
  EXPECT_TRUE(hotplug->ReadEvents().empty());
  platform->debugOutput->Write("Insert UVC device\n");

  InitBus(kF01);
  EXPECT_EQ(platform->hid->Enumerate(0, 0).size(), 1u) << "a bus made later is found";
  ASSERT_TRUE(OpenBus()->Unplug(1));
  EXPECT_EQ(hotplug->ReadEvents().size(), 1u);
}

TEST_F(SimPlatformTest, PlatformClockIsTheBusClock) {
  InitBus(kF01);
  std::unique_ptr<Platform> platform = MakePlatform();
  ASSERT_TRUE(platform->hid->Open("sim:card1/hid0")->SetOutputReport(Bytes{0x12, 0x00}));
  platform->clock->Sleep(std::chrono::milliseconds(500));
  EXPECT_EQ(platform->hid->Enumerate(0, 0).size(), 1u) << "a pause of the core lets the card come back";
  EXPECT_EQ(platformClock_->Slept(), std::chrono::milliseconds(500));
}

constexpr UsbIds kBootLoader{0x04B4, 0x00F3};
constexpr UsbIds kProgrammer{0x04B4, 0x4720};
constexpr UsbIds kReplug{0x04B4, ids::PID_CY80};

TEST_F(SimPlatformTest, UsbControlCountsAndOpensCardsByTheirCurrentIds) {
  InitBus(kF01, 4);
  std::unique_ptr<SimBench> bus = OpenBus();
  ASSERT_TRUE(bus->Brick(1, BrickMode::BootLoader));
  ASSERT_TRUE(bus->Brick(2, BrickMode::FlashProgrammer));
  ASSERT_TRUE(bus->Brick(3, BrickMode::BootLoader));
  std::unique_ptr<Platform> platform = MakePlatform();
  UsbControl& usb = *platform->usbControl;

  struct Case {
    std::vector<UsbIds> ids;
    int count;
  } cases[] = {
      {{kBootLoader}, 2},
      {{kProgrammer}, 1},
      {{kBootLoader, kProgrammer, kReplug}, 3},
      {{kReplug}, 0},
      {{UsbIds{kF01.vendorId, kF01.productId}}, 1},  // the card still running its firmware
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(usb.CountDevices(c.ids), c.count) << c.ids.size();

  const UsbIds both[] = {kBootLoader, kProgrammer};
  std::unique_ptr<UsbControlDevice> second = usb.Open(both, 1);
  ASSERT_NE(second, nullptr) << usb.LastError();
  EXPECT_EQ(second->VendorId(), 0x04B4);
  EXPECT_EQ(second->ProductId(), 0x4720) << "bus order: card 2";
  std::unique_ptr<UsbControlDevice> third = usb.Open(both, 2);
  ASSERT_NE(third, nullptr);
  Bytes query(1, 0xEE);
  EXPECT_EQ(third->ControlTransfer(kVendorIn, 0xA0, 0, 0, query, std::chrono::milliseconds(1000)), 1)
      << third->LastError();
  EXPECT_EQ(query, Bytes{0});
  EXPECT_EQ(WireLines(3).back(), "CTRL c0 a0 0000 0000 1");
  EXPECT_EQ(second->ControlTransfer(kVendorIn, 0xA0, 0, 0, query, std::chrono::milliseconds(1000)), -1);
  EXPECT_NE(second->LastError().find("flash programmer"), std::string::npos) << second->LastError();

  for (int index : {3, -1}) {
    EXPECT_EQ(usb.Open(both, index), nullptr);
    EXPECT_FALSE(usb.LastError().empty());
  }
}

TEST_F(SimPlatformTest, UsbDeviceIsStaleOnceItsCardLeftTheBus) {
  InitBus(kF01);
  ASSERT_TRUE(OpenBus()->Brick(1, BrickMode::BootLoader));
  std::unique_ptr<Platform> platform = MakePlatform();
  const UsbIds ids[] = {kBootLoader};
  std::unique_ptr<UsbControlDevice> device = platform->usbControl->Open(ids, 0);
  ASSERT_NE(device, nullptr) << platform->usbControl->LastError();
  Bytes code = {1, 2, 3, 4};
  Bytes none;
  constexpr std::chrono::milliseconds kTimeout(1000);
  ASSERT_EQ(device->ControlTransfer(kVendorOut, 0xA0, 0x0000, 0x4000, code, kTimeout), 4) << device->LastError();
  ASSERT_EQ(device->ControlTransfer(kVendorOut, 0xA0, 0x0000, 0x4000, none, kTimeout), 0) << device->LastError();
  EXPECT_EQ(platform->usbControl->CountDevices(ids), 0) << "booting";
  platformClock_->Advance(std::chrono::milliseconds(500));

  EXPECT_EQ(platform->hid->Enumerate(kF01.vendorId, kF01.productId).size(), 1u) << "back as its model";
  std::size_t logged = WireLines().size();
  Bytes query(1);
  EXPECT_EQ(device->ControlTransfer(kVendorIn, 0xA0, 0, 0, query, kTimeout), -1);
  EXPECT_EQ(device->LastError(), "device not present");
  EXPECT_EQ(WireLines().size(), logged) << "a stale handle reaches nothing";

  ASSERT_TRUE(OpenBus()->Brick(1, BrickMode::BootLoader));
  EXPECT_EQ(device->ControlTransfer(kVendorIn, 0xA0, 0, 0, query, kTimeout), -1) << "bricked again: a new device";
  EXPECT_EQ(platformClock_->Slept(), std::chrono::milliseconds(0));
}

TEST_F(SimPlatformTest, UnansweredRequestWaitsOutItsTimeoutOnTheClock) {
  InitBus(kF01);
  ASSERT_TRUE(OpenBus()->Brick(1, BrickMode::NeedsReplug));
  std::unique_ptr<Platform> platform = MakePlatform();
  const UsbIds ids[] = {kReplug};
  std::unique_ptr<UsbControlDevice> device = platform->usbControl->Open(ids, 0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->ProductId(), ids::PID_CY80);
  Bytes query(1);
  EXPECT_EQ(device->ControlTransfer(kVendorIn, 0xA0, 0, 0, query, std::chrono::milliseconds(750)), -1);
  EXPECT_TRUE(device->LastError().starts_with("timeout")) << device->LastError();
  EXPECT_EQ(platformClock_->Slept(), std::chrono::milliseconds(750));
}

TEST_F(SimPlatformTest, BrickedCardIsABareCypressDeviceToTheHost) {
  InitBus(kF01, 2);
  std::unique_ptr<Platform> platform = MakePlatform();
  std::unique_ptr<UsbHotplugSubscription> hotplug = platform->hotplug->Subscribe();
  ASSERT_TRUE(OpenBus()->Brick(1, BrickMode::BootLoader));

  std::vector<HidInterfaceInfo> hid = platform->hid->Enumerate(0, 0);
  ASSERT_EQ(hid.size(), 1u);
  EXPECT_EQ(hid[0].path, "sim:card2/hid0");
  EXPECT_EQ(platform->hid->Open("sim:card1/hid0"), nullptr);

  std::vector<PresentDevice> devices = platform->devices->PresentDevices();
  EXPECT_EQ(devices.size(), 5u) << "root hub, the bricked card, three functions of the other";
  EXPECT_EQ(
      std::count_if(devices.begin(), devices.end(), [](const PresentDevice& d) { return d.className == "Camera"; }), 1);
  auto bricked = std::find_if(devices.begin(), devices.end(),
                              [](const PresentDevice& d) { return d.interfacePath == "sim:card1/usb"; });
  ASSERT_NE(bricked, devices.end());
  EXPECT_EQ(bricked->instanceId, "USB\\VID_04B4&PID_00F3\\1-1");
  EXPECT_EQ(platform->devices->UsbDeviceInterfaces().at(0).path, "sim:usb#vid_04b4&pid_00f3#1-1");

  std::vector<UsbEvent> events = hotplug->ReadEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, UsbEventKind::Removal);
  EXPECT_EQ(events[0].productId, kF01.productId);
  EXPECT_EQ(events[1].kind, UsbEventKind::Arrival);
  EXPECT_EQ(events[1].vendorId, 0x04B4);
  EXPECT_EQ(events[1].productId, 0x00F3);
}

TEST_F(SimPlatformTest, UsbControlWithoutABusFindsNothingAndSaysWhy) {
  std::unique_ptr<Platform> platform = MakePlatform();
  const UsbIds ids[] = {kBootLoader};
  EXPECT_EQ(platform->usbControl->CountDevices(ids), 0);
  EXPECT_NE(platform->usbControl->LastError().find("no simulated bus"), std::string::npos);
  EXPECT_EQ(platform->usbControl->Open(ids, 0), nullptr);
  EXPECT_FALSE(platform->usbControl->LastError().empty());
}

}  // namespace
}  // namespace torvel::sim::testing
