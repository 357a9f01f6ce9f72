// SPDX-License-Identifier: LGPL-2.1-or-later
// The Linux backends against emulated kernel interfaces: sysfs, udev and device nodes of a capture
// card come from a umockdev test bed, and the card's hidraw (and a boot loader's usbdevfs) requests
// reach a simulated card, so its wire.log shows what the real backend sent. Run under umockdev-wrapper.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/product_ids.h"
#include "base/text.h"
#include "cli/doctor_checks.h"
#include "control/my_uvc_control.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"
#include "platform/linux/linux_backends.h"
#include "platform/linux/media_list.h"
#include "platform/linux/port_path_order.h"
#include "platform/linux/usb_function_names.h"
#include "platform/registry.h"
#include "platform/testing/emulated_devices.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::EmulatedDevices;
using testing::EmulatedUsbDevice;

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%s%02x", text.empty() ? "" : " ", byte);
    text += two;
  }
  return text;
}

// A simulated bus whose cards sit in an emulated device tree: each card is a USB device at a port,
// with a vendor HID interface (hidraw) and a UVC capture node, as the kernel shows a real one.
class EmulatedCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EmulatedDevices::Available()) GTEST_SKIP() << "needs umockdev-wrapper (the emulated /sys and /dev)";
    devices_ = std::make_unique<EmulatedDevices>();
  }

  // The bus is used from the test and from the test bed's request thread.
  template <typename Call>
  auto WithBus(Call call) {
    std::lock_guard lock(busMutex_);
    return call(*bus_);
  }

  void StartBus(int cards) {
    sim::InitOptions options;
    options.model = {ids::VID_F, ids::PID_F01};
    options.cards = cards;
    Status error;
    ASSERT_TRUE((error = sim::SimBench::Init(directory_.path(), options)).ok()) << error.reason();
    bus_ = sim::SimBench::Open(directory_.path(), clock_, &error);
    ASSERT_TRUE(bus_) << error.reason();
  }

  // Plugs card `card` of the bus in at `port`; returns the USB device's sysfs path.
  std::string PlugCard(int card, const std::string& port, int hidraw, int video) {
    sim::CardView view =
        WithBus([&](sim::SimBench& bus) { return bus.wire().Cards().at(static_cast<std::size_t>(card - 1)); });
    EmulatedUsbDevice usb{port,
                          view.ids.vendorId,
                          view.ids.productId,
                          view.serial,
                          NarrowText(view.manufacturerString, std::string::npos),
                          NarrowText(view.productString, std::string::npos),
                          2 + card};
    std::string syspath = devices_->AddUsbDevice(usb);
    devices_->AddVideoNode(syspath, 0, video, 0, "capture");
    devices_->AddVideoNode(syspath, 0, video + 1, 1, "metadata");  // not a capture node
    devices_->AddSoundCard(syspath, 2, card);
    testing::HidEndpointCallbacks endpoint;
    endpoint.output = [this, card](std::span<const std::uint8_t> report) {
      return WithBus([&](sim::SimBench& bus) { return bus.wire().HidOutput(card, 0, report).ok(); });
    };
    endpoint.input = [this, card](std::span<std::uint8_t> buffer) {
      return WithBus([&](sim::SimBench& bus) { return bus.wire().HidInput(card, 0, buffer).ok(); });
    };
    endpoint.feature = [this, card](std::span<const std::uint8_t> report) {
      return WithBus([&](sim::SimBench& bus) { return bus.wire().HidFeature(card, 0, report).ok(); });
    };
    devices_->AddHidInterface(syspath, usb, 4, hidraw, std::move(endpoint));
    return syspath;
  }

  std::vector<std::string> Wire(int card) const {
    std::vector<std::string> lines;
    std::ifstream file(sim::WireLogPath(directory_.path(), card));
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  // The Linux backends without the capture devices: GStreamer's video4linux provider would probe the
  // emulated nodes with ioctls nothing here answers. These tests reach registers, flash and USB.
  static std::unique_ptr<Platform> LinuxPlatformWithoutCapture() {
    std::unique_ptr<Platform> platform = CreateLinuxPlatform();
    platform->mediaDevices.reset();
    return platform;
  }

  testing::TempDirectory directory_;
  sim::VirtualClock clock_;
  std::mutex busMutex_;
  std::unique_ptr<sim::SimBench> bus_;
  std::unique_ptr<EmulatedDevices> devices_;
};

TEST_F(EmulatedCardTest, HidBackendFindsTheCardAndTheBridgeReachesItThroughHidraw) {
  StartBus(1);
  PlugCard(1, "1-1", 0, 0);
  sim::CardView card = WithBus([](sim::SimBench& bus) { return bus.wire().Cards().front(); });
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();

  std::vector<HidInterfaceInfo> found = platform->hid->Enumerate(ids::VID_F, ids::PID_F01);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, "/dev/hidraw0");
  EXPECT_EQ(found[0].vendorId, ids::VID_F);
  EXPECT_EQ(found[0].productId, ids::PID_F01);
  EXPECT_EQ(found[0].interfaceNumber, 4);
  EXPECT_EQ(found[0].productString, card.productString);
  EXPECT_EQ(found[0].serialNumber, std::wstring(card.serial.begin(), card.serial.end()));
  EXPECT_EQ(found[0].portPath, "1-1");  // the key the card is locked by
  EXPECT_TRUE(platform->hid->Enumerate(ids::VID_F, ids::PID_F02).empty());

  MyUVCControl control(*platform);
  ASSERT_EQ(control.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  std::uint8_t version[4] = {};
  ASSERT_EQ(control.ReadI2cData(version, 0x55, 0x02, 4), 1);
  std::vector<std::uint8_t> held = WithBus([](sim::SimBench& bus) { return bus.ReadRegister(1, 0x02, 4); });
  EXPECT_EQ(std::vector<std::uint8_t>(version, version + 4), held);

  // A register write: the colour block with its first byte changed.
  std::uint8_t colour[5] = {};
  ASSERT_EQ(control.ReadI2cData(colour, 0x55, 0x0C, 5), 1);
  colour[0] = static_cast<std::uint8_t>(colour[0] ^ 0x10);
  ASSERT_EQ(control.WriteI2cData(colour, 5, 0x55, 0x0C), 1);
  EXPECT_EQ(WithBus([](sim::SimBench& bus) { return bus.ReadRegister(1, 0x0C, 5); }),
            std::vector<std::uint8_t>(colour, colour + 5));

  // A report the card refuses comes back as the stalled request's error, with the request named.
  std::unique_ptr<HidDevice> device = platform->hid->Open(found[0].path);
  ASSERT_TRUE(device) << platform->hid->LastError();
  const std::uint8_t unknown[] = {0x7E, 0x00};
  EXPECT_FALSE(device->SetFeatureReport(unknown));
  EXPECT_EQ(device->LastError(), std::string("HIDIOCSFEATURE on /dev/hidraw0: ") + std::strerror(EPIPE));

  std::vector<std::string> wire = Wire(1);
  ASSERT_GE(wire.size(), 5u);
  EXPECT_EQ(wire[0], "OUT 09 55 02 04");
  EXPECT_TRUE(wire[1].starts_with("IN 0a 37 -> " + HexBytes(held) + " ")) << wire[1];
  EXPECT_TRUE(wire[4].starts_with("OUT 0b 55 0c 05 " + HexBytes(colour) + " ")) << wire[4];
}

// Another user's job holds the card's hidraw node (a lock folder of their own is none of ours): every
// writer here is refused with the holder named and nothing reaches the card, until it lets go.
TEST_F(EmulatedCardTest, AJobOfAnotherUserHoldsTheCardThroughItsHidrawNode) {
  StartBus(1);
  PlugCard(1, "1-1", 0, 0);
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();
  MyUVCControl control(*platform);
  ASSERT_EQ(control.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  const std::uint8_t osd = 1;

  int theirs = open("/dev/hidraw0", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(theirs, 0) << std::strerror(errno);
  ASSERT_EQ(flock(theirs, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
  const std::size_t before = Wire(1).size();
  const std::string busy = "card busy (pid " + std::to_string(getpid()) + ")";
  EXPECT_EQ(control.WriteI2cData(&osd, 1, 0x55, 0x07), 0);
  EXPECT_EQ(control.BusyReason(), busy);
  EXPECT_EQ(control.ClaimCard("WriteEdid"), 0);
  EXPECT_EQ(control.BusyReason(), busy);
  EXPECT_EQ(Wire(1).size(), before);

  close(theirs);
  EXPECT_EQ(control.WriteI2cData(&osd, 1, 0x55, 0x07), 1);
  EXPECT_TRUE(Wire(1).back().starts_with("OUT 0b 55 07 01 01 ")) << Wire(1).back();
}

// doctor on the real backends. The interfaces PlugCard makes: video 0, audio 2, HID 4.
std::string DoctorDetail(const std::vector<cli::DoctorCheck>& checks, const std::string& name,
                         cli::Verdict* verdict = nullptr) {
  for (const cli::DoctorCheck& check : checks) {
    if (check.name != name) continue;
    if (verdict != nullptr) *verdict = check.verdict;
    return check.detail + " | " + check.fix;
  }
  return "no check " + name;
}

TEST_F(EmulatedCardTest, DoctorNamesADriverNotBoundAndTheModuleToLoad) {
  StartBus(1);
  std::string syspath = PlugCard(1, "1-1", 0, 0);
  devices_->BindDriver(syspath, 0, "uvcvideo");
  devices_->BindDriver(syspath, 4, "usbhid");  // the audio interface has no driver
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();
  cli::Verdict verdict = cli::Verdict::Ok;
  std::string drivers = DoctorDetail(cli::RunDoctorChecks(*platform, ""), "card 1 drivers", &verdict);
  EXPECT_EQ(verdict, cli::Verdict::Problem) << drivers;
  EXPECT_NE(drivers.find("1-1:1.2 (audio) has no driver, expected snd-usb-audio"), std::string::npos) << drivers;
  EXPECT_NE(drivers.find("sudo modprobe -a snd-usb-audio"), std::string::npos) << drivers;

  devices_->BindDriver(syspath, 2, "snd-usb-audio");
  drivers = DoctorDetail(cli::RunDoctorChecks(*platform, ""), "card 1 drivers", &verdict);
  EXPECT_EQ(verdict, cli::Verdict::Ok) << drivers;
  EXPECT_NE(drivers.find("1-1: uvcvideo, snd-usb-audio, usbhid"), std::string::npos) << drivers;
  // The HID check read the firmware version through hidraw.
  std::vector<std::string> wire = Wire(1);
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 09 55 02 04"), wire.end());
}

// The node udev lists but this user cannot open (here: absent from /dev, as in a sandbox; a node
// without rights fails the same open with EACCES, which umockdev cannot emulate for root).
TEST_F(EmulatedCardTest, DoctorNamesAHidrawNodeThisUserCannotOpenAndTheRuleToApply) {
  StartBus(1);
  PlugCard(1, "1-1", 0, 0);
  devices_->HideNode("/dev/hidraw0");
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();
  std::vector<cli::DoctorCheck> checks = cli::RunDoctorChecks(*platform, "");
  cli::Verdict verdict = cli::Verdict::Ok;
  std::string access = DoctorDetail(checks, "card 1 access", &verdict);
  EXPECT_EQ(verdict, cli::Verdict::Problem) << access;
  EXPECT_NE(access.find("open /dev/hidraw0: No such file or directory"), std::string::npos) << access;
  EXPECT_NE(access.find("udev"), std::string::npos) << access;
  EXPECT_NE(DoctorDetail(checks, "card 1 HID", &verdict).find("/dev/hidraw0"), std::string::npos);
  EXPECT_EQ(verdict, cli::Verdict::Problem);
  EXPECT_EQ(cli::DoctorExit(checks), 1);
}

// A card in its boot loader: its USB node, which recover opens, with the rule's fix when this user
// cannot open it (made missing here, as for the hidraw node above).
TEST_F(EmulatedCardTest, DoctorChecksTheUsbNodeOfACardInItsBootLoader) {
  // The node exists once something answers on it; doctor only opens it.
  devices_->AddUsbDevice({"1-3", kCypressVendorId, 0x00F3, "", "Cypress", "WestBridge", 9},
                         [](const testing::ControlSetup&, std::span<std::uint8_t>) { return -1; });
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();
  cli::Verdict verdict = cli::Verdict::Problem;
  std::string access = DoctorDetail(cli::RunDoctorChecks(*platform, ""), "recovery access", &verdict);
  EXPECT_EQ(verdict, cli::Verdict::Ok) << access;
  EXPECT_NE(access.find("04b4:00f3 at 1-3: /dev/bus/usb/001/009 readable and writable"), std::string::npos) << access;

  devices_->HideNode("/dev/bus/usb/001/009");
  access = DoctorDetail(cli::RunDoctorChecks(*platform, ""), "recovery access", &verdict);
  EXPECT_EQ(verdict, cli::Verdict::Problem) << access;
  EXPECT_NE(access.find("open /dev/bus/usb/001/009: No such file or directory"), std::string::npos) << access;
  EXPECT_NE(access.find("udev"), std::string::npos) << access;
}

TEST_F(EmulatedCardTest, DoctorWithoutCardsCouldNotLook) {
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();
  std::vector<cli::DoctorCheck> checks = cli::RunDoctorChecks(*platform, "");
  cli::Verdict verdict = cli::Verdict::Ok;
  EXPECT_NE(DoctorDetail(checks, "cards", &verdict).find("no supported capture card found"), std::string::npos);
  EXPECT_EQ(verdict, cli::Verdict::CouldNotLook);
  for (const cli::DoctorCheck& check : checks) EXPECT_EQ(check.name.rfind("card 1", 0), std::string::npos);
}

TEST_F(EmulatedCardTest, DeviceDatabaseListsTheCaptureNodeAsCamera) {
  StartBus(1);
  PlugCard(1, "1-1", 0, 0);
  sim::CardView card = WithBus([](sim::SimBench& bus) { return bus.wire().Cards().front(); });
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();
  const std::string instanceId = "USB\\VID_2E7F&PID_0F01\\" + card.serial;

  std::vector<PresentDevice> present = platform->devices->PresentDevices();
  ASSERT_EQ(present.size(), 1u);  // the metadata node is not a capture node
  EXPECT_EQ(present[0].className, "Camera");
  EXPECT_EQ(present[0].instanceId, instanceId);
  EXPECT_EQ(present[0].interfacePath, "/dev/video0");

  std::vector<UsbDeviceInterface> usb = platform->devices->UsbDeviceInterfaces();
  ASSERT_EQ(usb.size(), 1u);
  EXPECT_EQ(usb[0].path, "/dev/bus/usb/001/003#vid_2e7f&pid_0f01");
  EXPECT_EQ(usb[0].instanceId, instanceId);

  MyUVCControl control(*platform);
  std::vector<QZUVC_DEVICE_INFO> devices;
  ASSERT_EQ(control.EnumerateCaptureDevices(devices), 1);
  EXPECT_EQ(devices[0].VendorID, ids::VID_F);
  EXPECT_EQ(devices[0].ProductID, ids::PID_F01);
  EXPECT_STREQ(devices[0].DeviceID, instanceId.c_str());
  EXPECT_STREQ(devices[0].DevicePath, "/dev/video0");
}

TEST_F(EmulatedCardTest, FlashDownloadThroughHidrawWritesTheCardsFlash) {
  StartBus(1);
  PlugCard(1, "1-1", 0, 0);
  std::vector<std::uint8_t> image(3 * firmware::kPageSize + 17);
  std::iota(image.begin(), image.end(), std::uint8_t{7});
  std::unique_ptr<Hid> hid = linux_backend::CreateHid();
  std::unique_ptr<HidDevice> device = hid->Open("/dev/hidraw0");
  ASSERT_TRUE(device) << hid->LastError();
  firmware::DownloadRequest request;
  request.startAddress = firmware::kDisplayPortAreaStart;
  request.bytes = image;
  sim::VirtualClock hostClock;
  EXPECT_TRUE(firmware::downloadFileToHidDevice(request, *device, hostClock)) << device->LastError();

  EXPECT_EQ(
      WithBus([&](sim::SimBench& bus) { return bus.ReadFlash(1, firmware::kDisplayPortAreaStart, image.size()); }),
      image);
  std::vector<std::string> wire = Wire(1);
  ASSERT_FALSE(wire.empty());
  EXPECT_TRUE(wire[0].starts_with("FEAT 01")) << wire[0];
}

TEST_F(EmulatedCardTest, TwoCardsOfOneModelAreListedInPortOrderInBothBackends) {
  StartBus(2);
  // Plugged in an order that udev's own (syspath) order would get wrong: "1-10" sorts before "1-2".
  PlugCard(2, "1-10", 0, 0);
  PlugCard(1, "1-2", 1, 2);
  std::vector<sim::CardView> cards = WithBus([](sim::SimBench& bus) { return bus.wire().Cards(); });
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();

  std::vector<HidInterfaceInfo> hid = platform->hid->Enumerate(ids::VID_F, ids::PID_F01);
  std::vector<PresentDevice> present = platform->devices->PresentDevices();
  std::vector<UsbDeviceInterface> usb = platform->devices->UsbDeviceInterfaces();
  ASSERT_EQ(hid.size(), 2u);
  ASSERT_EQ(present.size(), 2u);
  ASSERT_EQ(usb.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string& serial = cards[k].serial;  // card 1 at 1-2 comes first
    EXPECT_EQ(hid[k].serialNumber, std::wstring(serial.begin(), serial.end())) << k;
    EXPECT_TRUE(present[k].instanceId->ends_with("\\" + serial)) << k;
    EXPECT_TRUE(usb[k].instanceId.ends_with("\\" + serial)) << k;
  }
  EXPECT_EQ(hid[0].path, "/dev/hidraw1");
  EXPECT_EQ(present[0].interfacePath, "/dev/video2");

  // Opening the second capture device pairs it with the second HID interface: card 2 gets the read.
  MyUVCControl control(*platform);
  ASSERT_EQ(control.OpenByDeviceId(present[1].instanceId->c_str()), 1);
  std::uint8_t version[4] = {};
  ASSERT_EQ(control.ReadI2cData(version, 0x55, 0x02, 4), 1);
  EXPECT_TRUE(Wire(1).empty());
  ASSERT_FALSE(Wire(2).empty());
  EXPECT_EQ(Wire(2)[0], "OUT 09 55 02 04");
}

// A card's own capture devices are found by the USB device they share with its HID interface: the
// HID path leads to the same port path the media list gives each capture device.
TEST_F(EmulatedCardTest, TheHidInterfaceLeadsToItsCardsUsbDevice) {
  StartBus(2);
  PlugCard(1, "1-2", 0, 0);
  PlugCard(2, "1-10", 1, 2);
  std::unique_ptr<MediaDevices> media = linux_backend::CreateMediaDevices();
  std::unique_ptr<Platform> platform = LinuxPlatformWithoutCapture();
  std::vector<HidInterfaceInfo> hid = platform->hid->Enumerate(ids::VID_F, ids::PID_F01);
  ASSERT_EQ(hid.size(), 2u);
  EXPECT_EQ(media->UsbDeviceOf(hid[0].path), "1-2");
  EXPECT_EQ(media->UsbDeviceOf(hid[1].path), "1-10");
  EXPECT_EQ(media->UsbDeviceOf("/dev/video2"), "1-10");  // the capture node of the second card
  EXPECT_EQ(linux_backend::ResolveUsbFunction({"", "/dev/video2", std::nullopt}).port, "1-10");
  devices_->HideNode("/dev/hidraw1");  // a sandbox's /dev: the node's name still tells
  EXPECT_EQ(media->UsbDeviceOf("/dev/hidraw1"), "1-10");
  EXPECT_EQ(media->UsbDeviceOf("/dev/hidraw7"), "");
  EXPECT_EQ(media->UsbDeviceOf(""), "");
}

// Waits for the monitor's descriptor; the emulated uevent arrives over a socket of the test bed.
bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 5000) == 1;
}

// Two subscribers, as the main window and a recovery waiting for a replug: each sees every event,
// whatever the other has read.
TEST_F(EmulatedCardTest, HotplugReportsRemovalAndArrivalOfWholeUsbDevicesToEverySubscriber) {
  StartBus(1);
  std::string syspath = PlugCard(1, "1-1", 0, 0);
  std::unique_ptr<UsbHotplug> hotplug = linux_backend::CreateUsbHotplug();
  std::unique_ptr<UsbHotplugSubscription> window = hotplug->Subscribe();
  std::unique_ptr<UsbHotplugSubscription> recovery = hotplug->Subscribe();
  ASSERT_GE(window->Fd(), 0) << window->LastError();
  ASSERT_GE(recovery->Fd(), 0) << recovery->LastError();
  ASSERT_NE(window->Fd(), recovery->Fd());

  devices_->Uevent(syspath + "/1-1:1.4", "remove");  // an interface: not a whole device, filtered out
  devices_->Uevent(syspath, "remove");
  devices_->Uevent(syspath, "add");
  for (UsbHotplugSubscription* subscription : {window.get(), recovery.get()}) {
    std::vector<UsbEvent> events;
    while (events.size() < 2 && Readable(subscription->Fd())) {
      for (UsbEvent& event : subscription->ReadEvents()) events.push_back(std::move(event));
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, UsbEventKind::Removal);
    EXPECT_EQ(events[1].kind, UsbEventKind::Arrival);
    for (const UsbEvent& event : events) {
      EXPECT_EQ(event.vendorId, ids::VID_F);
      EXPECT_EQ(event.productId, ids::PID_F01);
      EXPECT_EQ(event.path, syspath);
    }
  }
}

TEST_F(EmulatedCardTest, UsbControlCountsTheBootLoaderAndMakesVendorRequests) {
  StartBus(1);
  ASSERT_TRUE(WithBus([](sim::SimBench& bus) { return bus.Brick(1, sim::BrickMode::BootLoader); }));
  EmulatedUsbDevice loader{"1-3", kCypressVendorId, 0x00F3, "", "Cypress", "WestBridge", 9};
  devices_->AddUsbDevice(loader, [this](const testing::ControlSetup& setup, std::span<std::uint8_t> data) {
    sim::ControlSetup request{setup.requestType, setup.request, setup.value, setup.index};
    return WithBus([&](sim::SimBench& bus) { return bus.wire().ControlTransfer(1, request, data).transferred; });
  });
  std::unique_ptr<UsbControl> usb = linux_backend::CreateUsbControl();
  const UsbIds bootLoader[] = {{kCypressVendorId, 0x00F3}};
  const UsbIds other[] = {{kCypressVendorId, 0x4720}};
  EXPECT_EQ(usb->CountDevices(bootLoader), 1) << usb->LastError();
  EXPECT_EQ(usb->CountDevices(other), 0);

  std::unique_ptr<UsbControlDevice> device = usb->Open(bootLoader, 0);
  ASSERT_TRUE(device) << usb->LastError();
  EXPECT_EQ(device->PortPath(), "1-3");  // as the card's HID interface names it once it runs again
  std::uint8_t code[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(device->ControlTransfer(kVendorOut, 0xA0, 0x0100, 0x4000, code, std::chrono::milliseconds(1000)), 4)
      << device->LastError();
  std::uint8_t back[4] = {};
  EXPECT_EQ(device->ControlTransfer(kVendorIn, 0xA0, 0x0100, 0x4000, back, std::chrono::milliseconds(1000)), 4)
      << device->LastError();
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), std::vector<std::uint8_t>(code, code + 4));

  std::vector<std::string> wire = Wire(1);
  EXPECT_NE(std::find(wire.begin(), wire.end(), "CTRL 40 a0 0100 4000 4 de ad be ef"), wire.end());
  EXPECT_NE(std::find(wire.begin(), wire.end(), "CTRL c0 a0 0100 4000 4"), wire.end());
}

// The media backend names and orders GstDeviceMonitor's devices by the hints the providers give;
// the providers cannot run here, so the hints are given directly.
class UsbFunctionNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EmulatedDevices::Available()) GTEST_SKIP() << "needs umockdev-wrapper (the emulated /sys and /dev)";
    devices_ = std::make_unique<EmulatedDevices>();
  }

  // A card at `port` with a UVC function (interface 0, /dev/video<video>) and a UAC function
  // (interface 2, sound card <card>); empty strings are left out, as on a card without them.
  // Returns the sound card's sysfs path.
  std::string PlugCard(const std::string& port, int video, int card, const std::string& product,
                       const std::string& videoName, const std::string& audioName) {
    EmulatedUsbDevice usb{port, ids::VID_F, ids::PID_F01, "", "Maker", product, 2 + video};
    std::string syspath = devices_->AddUsbDevice(usb);
    devices_->AddVideoNode(syspath, 0, video, 0, "capture");
    std::string soundCard = devices_->AddSoundCard(syspath, 2, card);
    if (!videoName.empty()) devices_->SetInterfaceString(syspath, 0, videoName);
    if (!audioName.empty()) devices_->SetInterfaceString(syspath, 2, audioName);
    return soundCard;
  }

  std::unique_ptr<EmulatedDevices> devices_;
};

TEST_F(UsbFunctionNamesTest, EachHintFindsItsFunctionsInterfaceString) {
  const std::string soundCard = PlugCard("1-1", 0, 1, "Card", "Card Video", "Card Audio");
  struct Case {
    const char* what;
    linux_backend::DeviceHints hints;
    const char* name;
  };
  const Case cases[] = {
      {"video node", {"", "/dev/video0", std::nullopt}, "Card Video"},
      {"sysfs path", {soundCard, "", std::nullopt}, "Card Audio"},
      {"sysfs path below /sys", {soundCard.substr(4), "", std::nullopt}, "Card Audio"},
      {"ALSA card", {"", "", 1}, "Card Audio"},
      {"sysfs path before node", {soundCard, "/dev/video0", std::nullopt}, "Card Audio"},
      {"dead sysfs path skipped", {"/sys/devices/gone", "/dev/video0", std::nullopt}, "Card Video"},
      {"dead node skipped", {"", "/dev/video7", 1}, "Card Audio"},
  };
  for (const Case& c : cases) {
    linux_backend::UsbFunction function = linux_backend::ResolveUsbFunction(c.hints);
    EXPECT_EQ(function.name, c.name) << c.what;
    EXPECT_EQ(function.port, "1-1") << c.what;
  }
  // A node that cannot be stat'ed (a sandbox's /dev) still names its video4linux device.
  devices_->HideNode("/dev/video0");
  EXPECT_EQ(linux_backend::ResolveUsbFunction({"", "/dev/video0", std::nullopt}).name, "Card Video");
}

TEST_F(UsbFunctionNamesTest, WithoutAnInterfaceStringTheProductNamesIt) {
  PlugCard("1-1", 0, 0, "Card", "Card Video", "");
  PlugCard("1-2", 2, 1, "", "", "");
  EXPECT_EQ(linux_backend::ResolveUsbFunction({"", "", 0}).name, "Card");
  EXPECT_EQ(linux_backend::ResolveUsbFunction({"", "/dev/video0", std::nullopt}).name, "Card Video");
  // Nothing to name it by: the backend keeps the engine's display name, but the port still orders it.
  linux_backend::UsbFunction bare = linux_backend::ResolveUsbFunction({"", "/dev/video2", std::nullopt});
  EXPECT_EQ(bare.name, "");
  EXPECT_EQ(bare.port, "1-2");
}

TEST_F(UsbFunctionNamesTest, HintsThatNameNoDeviceResolveToNothing) {
  PlugCard("1-1", 0, 0, "Card", "Card Video", "Card Audio");
  const linux_backend::DeviceHints cases[] = {{"", "", std::nullopt},
                                              {"/sys/devices/gone", "", std::nullopt},
                                              {"", "/dev/video5", std::nullopt},
                                              {"", "/dev/null", std::nullopt},
                                              {"", "", 3},
                                              {"", "", -1}};
  for (const linux_backend::DeviceHints& hints : cases) {
    linux_backend::UsbFunction function = linux_backend::ResolveUsbFunction(hints);
    EXPECT_EQ(function.name, "") << hints.sysfsPath << hints.deviceNode;
    EXPECT_EQ(function.port, "") << hints.sysfsPath << hints.deviceNode;
  }
}

TEST_F(UsbFunctionNamesTest, TwoCardsOrderByPortInTheVideoAndTheAudioList) {
  // Two cards of one model name their functions alike; only the port tells them apart. The monitor
  // announces them in udev's (syspath) order, "1-10" before "1-2", and a device not on USB first.
  PlugCard("1-10", 0, 0, "Card", "Card Video", "Card Audio");
  PlugCard("1-2", 2, 1, "Card", "Card Video", "Card Audio");
  auto arrange = [](std::vector<linux_backend::DeviceHints> hints, MediaCategory category) {
    std::vector<linux_backend::AnnouncedDevice> announced = {{"Built-in", {}}};
    for (const auto& hint : hints) announced.push_back({"Display", linux_backend::ResolveUsbFunction(hint)});
    std::vector<std::pair<std::size_t, std::string>> list;
    for (auto& entry : linux_backend::ArrangeMediaList(announced, category)) {
      list.emplace_back(entry.announced, entry.friendlyName);
    }
    return list;
  };
  using List = std::vector<std::pair<std::size_t, std::string>>;
  EXPECT_EQ(arrange({{"", "/dev/video0", std::nullopt}, {"", "/dev/video2", std::nullopt}}, MediaCategory::Video),
            (List{{2, "Card Video"}, {1, "Card Video"}, {0, "Built-in"}}));
  EXPECT_EQ(arrange({{"", "", 0}, {"", "", 1}}, MediaCategory::Audio),
            (List{{2, "Card Audio, Analog WaveIn (#01)"}, {1, "Card Audio, Analog WaveIn (#02)"}, {0, "Built-in"}}));
}

// The order both backends sort their lists in; the cases a plain string order gets wrong included.
TEST(PortPathOrder, ComparesNumbersByValue) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {{"1-2", "1-10"}, {"1-1", "1-1.2"}, {"1-1.2", "1-1.10"}, {"1-9", "2-1"},
                        {"2-1", "10-1"}, {"1-10", ""},     {"1-02", "1-3"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(linux_backend::PortPathLess(c.before, c.after)) << c.before << " < " << c.after;
    EXPECT_FALSE(linux_backend::PortPathLess(c.after, c.before)) << c.after << " !< " << c.before;
  }
  EXPECT_FALSE(linux_backend::PortPathLess("1-2", "1-2"));
  EXPECT_FALSE(linux_backend::PortPathLess("", ""));
}

}  // namespace
}  // namespace torvel
