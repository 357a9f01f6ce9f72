// SPDX-License-Identifier: LGPL-2.1-or-later
// The Linux backends on whatever machine runs the tests: with or without cards, udev or a USB bus
// they must answer with well-formed lists and clear errors, never crash or block.
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/product_ids.h"
#include "platform/linux/linux_backends.h"
#include "platform/registry.h"

namespace torvel::linux_backend {
namespace {

::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" does not contain \"" << part << "\"";
}

bool AnyHidrawNode() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    if (entry.path().filename().string().starts_with("hidraw")) return true;
  }
  return false;
}

TEST(LinuxHid, EnumerateFiltersByIdsAndIsEmptyWithoutHidraw) {
  std::unique_ptr<Hid> hid = CreateHid();
  const std::uint16_t vendors[] = {ids::VID_A, ids::VID_B, ids::VID_C, ids::VID_D, ids::VID_E,
                                   ids::VID_F, ids::VID_G, ids::VID_H, ids::VID_I, kCypressVendorId};
  for (std::uint16_t vendor : vendors) {
    for (const HidInterfaceInfo& info : hid->Enumerate(vendor, 0)) {
      EXPECT_EQ(info.vendorId, vendor);
      EXPECT_FALSE(info.path.empty());
    }
  }
  std::vector<HidInterfaceInfo> one = hid->Enumerate(ids::VID_F, ids::PID_F01);
  for (const HidInterfaceInfo& info : one) EXPECT_EQ(info.productId, ids::PID_F01);
  std::vector<HidInterfaceInfo> everything = hid->Enumerate(0, 0);
  if (!AnyHidrawNode()) {
    EXPECT_TRUE(one.empty());
    EXPECT_TRUE(everything.empty());
  }
}

TEST(LinuxHid, OpenOfMissingNodeFailsWithTheOsError) {
  std::unique_ptr<Hid> hid = CreateHid();
  EXPECT_TRUE(hid->LastError().empty());
  EXPECT_EQ(hid->Open("/dev/hidraw-does-not-exist"), nullptr);
  EXPECT_TRUE(Contains(hid->LastError(), "/dev/hidraw-does-not-exist"));
  EXPECT_TRUE(Contains(hid->LastError(), std::strerror(ENOENT)));
}

// /dev/null opens like a node but answers every hidraw ioctl with ENOTTY: the raw-request path
// down to the kernel and back, without a device.
class LinuxHidOnNonHidrawNode : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = hid_->Open("/dev/null");
    ASSERT_NE(device_, nullptr) << hid_->LastError();
  }
  std::unique_ptr<Hid> hid_ = CreateHid();
  std::unique_ptr<HidDevice> device_;
};

TEST_F(LinuxHidOnNonHidrawNode, RawRequestsFailWithRequestNameAndOsError) {
  std::vector<std::uint8_t> report = {0x09, 0x55, 0x02, 0x04};
  std::vector<std::uint8_t> reply(37, 0);
  reply[0] = 0x0A;
  struct Case {
    const char* name;
    std::function<bool()> request;
  };
  const Case cases[] = {
      {"HIDIOCSOUTPUT", [&] { return device_->SetOutputReport(report); }},
      {"HIDIOCGINPUT", [&] { return device_->GetInputReport(reply); }},
      {"HIDIOCSFEATURE", [&] { return device_->SetFeatureReport(report); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.request());
    EXPECT_TRUE(Contains(device_->LastError(), c.name));
    EXPECT_TRUE(Contains(device_->LastError(), std::strerror(ENOTTY)));
  }
  EXPECT_EQ(reply[0], 0x0A);
}

// An empty report has no id to send, and a length beyond the ioctl's size field would encode a
// different request: both are refused before the kernel sees them.
TEST_F(LinuxHidOnNonHidrawNode, RefusesLengthsTheRequestCannotCarry) {
  std::vector<std::uint8_t> huge(1 << 14, 0);
  EXPECT_FALSE(device_->SetOutputReport({}));
  EXPECT_TRUE(Contains(device_->LastError(), "length 0"));
  EXPECT_FALSE(device_->SetFeatureReport(huge));
  EXPECT_TRUE(Contains(device_->LastError(), "length 16384"));
  EXPECT_FALSE(device_->GetInputReport(huge));
  EXPECT_TRUE(Contains(device_->LastError(), "HIDIOCGINPUT"));
}

TEST_F(LinuxHidOnNonHidrawNode, StringsFailWithAReasonAndLeaveTheTextAlone) {
  std::wstring text = L"unchanged";
  EXPECT_FALSE(device_->GetProductString(text));
  EXPECT_TRUE(Contains(device_->LastError(), "product"));
  EXPECT_FALSE(device_->GetManufacturerString(text));
  EXPECT_TRUE(Contains(device_->LastError(), "manufacturer"));
  EXPECT_EQ(text, L"unchanged");
}

TEST_F(LinuxHidOnNonHidrawNode, LastErrorDescribesOnlyTheLatestFailure) {
  std::vector<std::uint8_t> report = {0x01, 0x00};
  EXPECT_FALSE(device_->SetFeatureReport(report));
  std::wstring text;
  EXPECT_FALSE(device_->GetProductString(text));
  EXPECT_EQ(device_->LastError().find("HIDIOCSFEATURE"), std::string::npos) << device_->LastError();
}

// Whatever the machine holds, every entry has the shape discovery matches on; a machine with no
// USB bus has none at all.
TEST(LinuxDeviceDatabase, PresentCamerasAreWellFormed) {
  const std::regex instance(R"(USB\\VID_[0-9A-F]{4}&PID_[0-9A-F]{4}\\.+)");
  for (const PresentDevice& device : CreateDeviceDatabase()->PresentDevices()) {
    EXPECT_EQ(device.className, "Camera");
    EXPECT_EQ(device.classDescription, "Cameras");
    ASSERT_TRUE(device.instanceId.has_value());
    EXPECT_TRUE(std::regex_match(*device.instanceId, instance)) << *device.instanceId;
    EXPECT_TRUE(device.interfacePath.starts_with("/dev/video")) << device.interfacePath;
  }
}

TEST(LinuxDeviceDatabase, UsbInterfacePathsCarryTheInstanceIdsInLowerCase) {
  const std::regex instance(R"(USB\\VID_([0-9A-F]{4})&PID_([0-9A-F]{4})\\.+)");
  std::vector<UsbDeviceInterface> interfaces = CreateDeviceDatabase()->UsbDeviceInterfaces();
  for (const UsbDeviceInterface& usb : interfaces) {
    std::smatch ids;
    ASSERT_TRUE(std::regex_match(usb.instanceId, ids, instance)) << usb.instanceId;
    std::string expected = "vid_" + ids[1].str() + "&pid_" + ids[2].str();
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(Contains(usb.path, expected));
  }
  if (!std::filesystem::exists("/sys/bus/usb/devices")) {
    EXPECT_TRUE(interfaces.empty());
    EXPECT_TRUE(CreateDeviceDatabase()->PresentDevices().empty());
  }
}

TEST(LinuxUsbHotplug, GivesAMonitorOrAReasonAndNeverBlocks) {
  std::unique_ptr<UsbHotplugSubscription> hotplug = CreateUsbHotplug()->Subscribe();
  ASSERT_NE(hotplug, nullptr);
  if (hotplug->Fd() >= 0) {
    EXPECT_TRUE(hotplug->LastError().empty()) << hotplug->LastError();
  } else {
    EXPECT_EQ(hotplug->Fd(), -1);
    EXPECT_FALSE(hotplug->LastError().empty());
  }
  auto start = std::chrono::steady_clock::now();
  for (const UsbEvent& event : hotplug->ReadEvents()) EXPECT_FALSE(event.path.empty());
  hotplug->ReadEvents();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(LinuxClock, MonotonicSleepsAndTellsWallTime) {
  std::unique_ptr<Clock> clock = CreateSystemClock();
  std::chrono::milliseconds before = clock->Now();
  clock->Sleep(std::chrono::milliseconds(0));
  clock->Sleep(std::chrono::milliseconds(20));
  EXPECT_GE(clock->Now() - before, std::chrono::milliseconds(20));
  std::int64_t wall =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_LT(std::abs(clock->EpochMilliseconds() - wall), 5000);
}

TEST(LinuxDebugOutput, PercentSignsAreTextNotFormat) {
  // Passed as a format, "%n" would write through a garbage pointer (and fortify aborts on it).
  CreateSyslogOutput()->Write("level 100% %s %n %x\n");
  CreateSyslogOutput()->Write({});
}

// libusb on whatever machine runs the tests: without a USB bus it may not even start, and then
// nothing is found and every open says why; with one, only devices on the asked ids count.
TEST(LinuxUsbControl, FindsNoCypressDeviceWithoutABusAndOpensFailWithAReason) {
  std::unique_ptr<UsbControl> usb = CreateUsbControl();
  const UsbIds cypress[] = {{kCypressVendorId, kFx3BootLoaderProductId},
                            {kCypressVendorId, kFx3FlashProgrammerProductId},
                            {kCypressVendorId, ids::PID_CY80}};
  int count = usb->CountDevices(cypress);
  EXPECT_GE(count, 0);
  if (!std::filesystem::exists("/dev/bus/usb")) {
    EXPECT_EQ(count, 0);
    EXPECT_EQ(usb->CountDevices(std::span<const UsbIds>()), 0);
  }
  EXPECT_EQ(usb->CountDevices(std::span<const UsbIds>()), 0) << "no ids, no devices";
  for (int index : {count, count + 1, -1}) {
    EXPECT_EQ(usb->Open(cypress, index), nullptr) << index;
    EXPECT_FALSE(usb->LastError().empty()) << index;
  }
  std::string reason = usb->LastError();
  EXPECT_TRUE(reason.find("libusb_") != std::string::npos || reason.find("no USB device") != std::string::npos)
      << reason;
}

TEST(LinuxUsbControl, EachObjectHasItsOwnContext) {
  // Two backends side by side, one destroyed first: the other keeps working.
  auto first = CreateUsbControl();
  auto second = CreateUsbControl();
  const UsbIds cypress[] = {{kCypressVendorId, kFx3BootLoaderProductId}};
  int count = first->CountDevices(cypress);
  first.reset();
  EXPECT_EQ(second->CountDevices(cypress), count);
}

TEST(LinuxPlatform, BundlesEveryBackendAndIsNotSimulated) {
  std::unique_ptr<Platform> platform = CreateLinuxPlatform();
  EXPECT_NE(platform->hid, nullptr);
  EXPECT_NE(platform->devices, nullptr);
  EXPECT_NE(platform->hotplug, nullptr);
  EXPECT_NE(platform->clock, nullptr);
  EXPECT_NE(platform->debugOutput, nullptr);
  EXPECT_NE(platform->usbControl, nullptr);
  EXPECT_NE(platform->cardLocks, nullptr);
  EXPECT_FALSE(platform->IsSimulated());
}

}  // namespace
}  // namespace torvel::linux_backend
