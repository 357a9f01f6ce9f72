// SPDX-License-Identifier: LGPL-2.1-or-later
// The flat API's own rules: handles, enumeration passes, argument checks and result codes, checked on
// what the simulated card received.
#include "control/capi/qzuvc.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/hex.h"
#include "control/capi/qzuvc_handles.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

// The wire.log line of a register write through the bridge.
std::string WriteLine(std::uint8_t address, std::uint8_t reg, std::vector<std::uint8_t> data) {
  std::vector<std::uint8_t> report{0x0b, address, reg, static_cast<std::uint8_t>(data.size())};
  report.insert(report.end(), data.begin(), data.end());
  report.resize(37, 0);
  return "OUT " + HexBytes(report);
}

class QzuvcTest : public testing::SimFixture {
 protected:
  void SetUp() override { StartBus(UsbIds{ids::VID_F, ids::PID_F01}, 2); }
  void StartBus(UsbIds model, int cards) {
    SimFixture::StartBus(model, cards);
    qzuvc::UsePlatform(&platform());
  }
  void TearDown() override {
    DrainEnumeration();
    qzuvc::UsePlatform(nullptr);
  }
  // Ends any pass a test left open, so the next one starts with a fresh enumeration.
  static void DrainEnumeration() {
    QZUVC_DEVICE_INFO* info = nullptr;
    for (int i = 0; i < 10 && QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info) == QZUVC_RS_SUCCESS; ++i) {
    }
  }
  QZUVC_HANDLE Open() {
    QZUVC_HANDLE handle = nullptr;
    int32_t hidReady = 0;
    EXPECT_EQ(QZUVC_OPEN_DEVICE(ids::VID_F, ids::PID_F01, &hidReady, &handle), QZUVC_RS_SUCCESS);
    EXPECT_EQ(hidReady, 1);
    return handle;
  }
};

TEST_F(QzuvcTest, EnumerationHandsOutEachRecordThenEndsAndStartsAfresh) {
  QZUVC_DEVICE_INFO* info = nullptr;
  ASSERT_EQ(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info), QZUVC_RS_SUCCESS);
  EXPECT_STREQ(info->DeviceID, "USB\\VID_2E7F&PID_0F01\\TV000001");
  ASSERT_EQ(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info), QZUVC_RS_SUCCESS);
  EXPECT_STREQ(info->DeviceID, "USB\\VID_2E7F&PID_0F01\\TV000002");
  EXPECT_EQ(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info), QZUVC_RS_FAILED);
  EXPECT_EQ(info, nullptr);

  ASSERT_TRUE(bus().Unplug(2));  // the next pass enumerates afresh and sees one card
  ASSERT_EQ(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info), QZUVC_RS_SUCCESS);
  EXPECT_EQ(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info), QZUVC_RS_FAILED);
}

// Two threads at once, each as a front end of its own: every pass of each thread sees both cards,
// each opens, reads and closes its handles, and of two closes of one handle exactly one succeeds.
// Run under ThreadSanitizer and AddressSanitizer, this is the check that the enumeration and the
// handle table are safe to share.
TEST_F(QzuvcTest, TwoThreadsEnumerateOpenAndCloseAtOnce) {
  struct Failures {
    int count = 0;
    std::string first;  // what went wrong first, so a failure says why
    void Add(const std::string& what) {
      if (count++ == 0) first = what;
    }
  };
  auto frontEnd = [](int rounds, Failures* failures) {
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::string> ids;
      QZUVC_DEVICE_INFO* info = nullptr;
      while (QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info) == QZUVC_RS_SUCCESS) ids.push_back(info->DeviceID);
      if (ids.size() != 2) failures->Add("the enumeration saw " + std::to_string(ids.size()) + " cards");
      for (const std::string& id : ids) {
        QZUVC_HANDLE handle = nullptr;
        int32_t hidReady = 0;
        std::uint8_t version[4] = {};
        char reason[256] = {};
        if (QZUVC_OPEN_DEVICE_EX(id.c_str(), &hidReady, &handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) != QZUVC_RS_SUCCESS) {
          failures->Add("open of " + id + " failed");
        } else if (QZUVC_READ_I2C_DATA(handle, 0x55, 0x02, 4, version) != QZUVC_RS_SUCCESS || version[3] != 0x21) {
          QZUVC_GET_LAST_ERROR_TEXT(handle, reason, sizeof(reason));
          failures->Add("read of " + id + ": " + reason);
        }
        if (QZUVC_CLOSE_DEVICE(handle) != QZUVC_RS_SUCCESS) failures->Add("close of " + id + " failed");
      }
    }
  };
  Failures failures[2];
  std::thread other(frontEnd, 10, &failures[1]);
  frontEnd(10, &failures[0]);
  other.join();
  EXPECT_EQ(failures[0].count, 0) << failures[0].first;
  EXPECT_EQ(failures[1].count, 0) << failures[1].first;

  QZUVC_HANDLE shared = Open();
  std::atomic<int> closed{0};
  auto close = [&] { closed += QZUVC_CLOSE_DEVICE(shared) == QZUVC_RS_SUCCESS ? 1 : 0; };
  std::thread closer(close);
  close();
  closer.join();
  EXPECT_EQ(closed, 1);
}

TEST_F(QzuvcTest, EnumerationWithoutCardsLeavesTheOutputAlone) {
  ASSERT_TRUE(bus().Unplug(0));
  QZUVC_DEVICE_INFO sentinel{};
  QZUVC_DEVICE_INFO* info = &sentinel;
  EXPECT_EQ(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info), QZUVC_RS_FAILED);
  EXPECT_EQ(info, &sentinel);
}

TEST_F(QzuvcTest, OpenRefusalsAndTheHandlesTheyLeave) {
  QZUVC_HANDLE handle = nullptr;
  int32_t hidReady = 5;
  EXPECT_EQ(QZUVC_OPEN_DEVICE(0, ids::PID_F01, &hidReady, &handle), QZUVC_RS_FAILED);
  EXPECT_EQ(handle, nullptr);  // nothing created

  // An unsupported vendor: the open fails, but the caller still gets a handle to close.
  EXPECT_EQ(QZUVC_OPEN_DEVICE_EX("USB\\VID_1234&PID_0F01\\X", &hidReady, &handle, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
            QZUVC_RS_DEVICE_CREATE_FAILED);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(QZUVC_CLOSE_DEVICE(handle), QZUVC_RS_SUCCESS);
  EXPECT_EQ(QZUVC_CLOSE_DEVICE(nullptr), QZUVC_RS_FAILED);
}

TEST_F(QzuvcTest, OpenByDeviceIdReportsTheIds) {
  QZUVC_HANDLE handle = nullptr;
  int32_t hidReady = 0;
  std::uint32_t vendor = 0, product = 0;
  ASSERT_EQ(QZUVC_OPEN_DEVICE_EX("USB\\VID_2E7F&PID_0F01\\TV000002", &hidReady, &handle, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, &vendor, &product),
            QZUVC_RS_SUCCESS);
  EXPECT_EQ(hidReady, 1);
  EXPECT_EQ(vendor, ids::VID_F);
  EXPECT_EQ(product, ids::PID_F01);
  MarkWire(2);
  EXPECT_EQ(QZUVC_ENABLE_OSD(handle), QZUVC_RS_SUCCESS);
  EXPECT_EQ(WireSinceMark(2).size(), 1u);  // the second card got it
  EXPECT_EQ(QZUVC_CLOSE_DEVICE(handle), QZUVC_RS_SUCCESS);
}

TEST_F(QzuvcTest, ClosedOrForeignHandlesAreRefusedWithoutTraffic) {
  QZUVC_HANDLE handle = Open();
  ASSERT_EQ(QZUVC_CLOSE_DEVICE(handle), QZUVC_RS_SUCCESS);
  MarkWire();
  std::uint32_t value = 0;
  int notAHandle = 0;
  EXPECT_EQ(QZUVC_CLOSE_DEVICE(handle), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_ENABLE_OSD(handle), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_GET_OSD(handle, &value), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_ENABLE_OSD(reinterpret_cast<QZUVC_HANDLE>(&notAHandle)), QZUVC_RS_FAILED);
  EXPECT_TRUE(WireSinceMark().empty());
}

TEST_F(QzuvcTest, ArgumentChecksComeBeforeTheWire) {
  QZUVC_HANDLE handle = Open();
  MarkWire();
  std::array<std::uint8_t, 33> data{};
  EXPECT_EQ(QZUVC_WRITE_I2C_DATA(handle, data.data(), 33, 0x55, 0x02), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_READ_I2C_DATA(handle, 0x55, 0x02, 33, data.data()), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_READ_I2C_DATA(handle, 0x55, 0x02, 4, nullptr), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_SET_VIDEO_HUE(handle, 256), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_GET_COLOR_RANGE(handle, nullptr), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_SET_SERIAL_NUMBER(handle, nullptr), QZUVC_RS_FAILED);
  EXPECT_TRUE(WireSinceMark().empty());

  QZUVC_WRITE_I2C_DATA(handle, data.data(), 32, 0x55, 0x02);  // 32 travels, as one 37-byte report
  std::vector<std::string> wire = WireSinceMark();
  ASSERT_EQ(wire.size(), 1u);
  EXPECT_EQ(wire[0].size(), std::string("OUT").size() + 37 * 3);
  QZUVC_CLOSE_DEVICE(handle);
}

TEST_F(QzuvcTest, ValuesOutsideTheirSetNeverReachTheCard) {
  QZUVC_HANDLE handle = Open();
  struct Case {
    const char* name;
    QZUVC_RS (*set)(QZUVC_HANDLE, uint32_t);
    std::uint32_t last;  // the highest value of the set; 0 is the lowest of each
    std::uint8_t reg;
  } cases[] = {
      {"audio input", QZUVC_SET_AUDIO_INPUT, 4, 0x08},     {"deinterlace", QZUVC_SET_VIDEO_DEINTERLACE_MODE, 3, 0x0A},
      {"colour range", QZUVC_SET_COLOR_RANGE, 2, 0x0B},    {"EDID mode", QZUVC_SET_EDID_MODE, 2, 0x12},
      {"transfer mode", QZUVC_SET_TRANSFER_MODE, 1, 0x00},  // last: it resets the card
  };
  for (const Case& c : cases) {
    MarkWire();
    for (std::uint32_t refused : {c.last + 1, 9u, 0x100u, 0xFFFFFFFFu}) {
      testing::TraceCapture trace;
      EXPECT_EQ(c.set(handle, refused), QZUVC_RS_FAILED) << c.name << " " << refused;
      EXPECT_TRUE(trace.Contains(" is outside 0-" + std::to_string(c.last))) << c.name << " " << refused;
    }
    EXPECT_TRUE(WireSinceMark().empty()) << c.name;
    for (std::uint32_t value : {0u, c.last}) {
      MarkWire();
      EXPECT_EQ(c.set(handle, value), QZUVC_RS_SUCCESS) << c.name << " " << value;
      std::vector<std::string> wire = WireSinceMark();
      ASSERT_FALSE(wire.empty()) << c.name;
      EXPECT_EQ(wire.front(), WriteLine(0x55, c.reg, {static_cast<std::uint8_t>(value)})) << c.name;
      EXPECT_EQ(bus().ReadRegister(1, c.reg, 1), std::vector<std::uint8_t>{static_cast<std::uint8_t>(value)}) << c.name;
      clock().Advance(std::chrono::seconds(5));  // back from a transfer-mode reset
      bus().wire().Cards();
    }
  }

  // Video input indices past the table stay a no-op that succeeds; the last row still goes out.
  MarkWire();
  EXPECT_EQ(QZUVC_SET_VIDEO_INPUT(handle, 17), QZUVC_RS_SUCCESS);
  EXPECT_TRUE(WireSinceMark().empty());
  EXPECT_EQ(QZUVC_SET_VIDEO_INPUT(handle, 16), QZUVC_RS_SUCCESS);
  EXPECT_EQ(WireSinceMark(), std::vector<std::string>{WriteLine(0x55, 0x09, {0x70})});
  QZUVC_CLOSE_DEVICE(handle);
}

TEST_F(QzuvcTest, EdidPortTypesOutsideTheFourInputsAreRefused) {
  QZUVC_HANDLE handle = Open();
  std::array<std::uint8_t, 256> edid{}, read{};
  for (std::size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<std::uint8_t>(i * 3 + 1);
  std::vector<std::uint8_t> hdmi = bus().ReadEdidMemory(1, 0x50);
  MarkWire();
  for (std::uint32_t port : {4u, 99u, 0xFFFFFFFFu}) {
    testing::TraceCapture trace;
    EXPECT_EQ(QZUVC_UPDATE_EDID_DATA(handle, edid.data(), port), QZUVC_RS_FAILED) << port;
    EXPECT_EQ(QZUVC_READ_EDID_DATA(handle, read.data(), port), QZUVC_RS_FAILED) << port;
    EXPECT_TRUE(trace.Contains("QZUVC_UPDATE_EDID_DATA : " + std::to_string(port) + " is outside 0-3"));
  }
  EXPECT_TRUE(WireSinceMark().empty());
  EXPECT_EQ(bus().ReadEdidMemory(1, 0x50), hdmi);

  // The DisplayPort input, type 3, is this model's memory at 0x51.
  ASSERT_EQ(QZUVC_UPDATE_EDID_DATA(handle, edid.data(), 3), QZUVC_RS_SUCCESS);
  EXPECT_EQ(bus().ReadEdidMemory(1, 0x51), std::vector<std::uint8_t>(edid.begin(), edid.end()));
  ASSERT_EQ(QZUVC_READ_EDID_DATA(handle, read.data(), 3), QZUVC_RS_SUCCESS);
  EXPECT_EQ(read, edid);
  EXPECT_EQ(bus().ReadEdidMemory(1, 0x50), hdmi);
  QZUVC_CLOSE_DEVICE(handle);
}

TEST_F(QzuvcTest, DeviceTableIsReadForExactly31Pairs) {
  std::array<QZUVC_DEVICE_ID_PAIR, 40> table{};
  table[31] = {ids::VID_F, ids::PID_F01};  // past the 31 pairs: never read
  std::uint32_t count = 99;
  ASSERT_EQ(QZUVC_ENUM_ALL_UVC(table.data(), &count), QZUVC_RS_SUCCESS);
  EXPECT_EQ(count, 0u);
  table[30] = table[31];
  ASSERT_EQ(QZUVC_ENUM_ALL_UVC(table.data(), &count), QZUVC_RS_SUCCESS);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(QZUVC_ENUM_ALL_UVC(nullptr, &count), QZUVC_RS_FAILED);
}

TEST_F(QzuvcTest, SettingsReachTheCardAndComeBack) {
  QZUVC_HANDLE handle = Open();
  std::uint32_t value = 0;
  EXPECT_EQ(QZUVC_SET_VIDEO_SATURATION(handle, 77), QZUVC_RS_SUCCESS);
  EXPECT_EQ(QZUVC_GET_VIDEO_SATURATION(handle, &value), QZUVC_RS_SUCCESS);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(bus().ReadRegister(1, 0x0C, 5), (std::vector<std::uint8_t>{128, 128, 128, 77, 128}));

  EXPECT_EQ(QZUVC_SET_COLOR_RANGE(handle, 2), QZUVC_RS_SUCCESS);
  EXPECT_EQ(QZUVC_GET_COLOR_RANGE(handle, &value), QZUVC_RS_SUCCESS);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(QZUVC_SET_EDID_MODE(handle, 1), QZUVC_RS_SUCCESS);
  EXPECT_EQ(QZUVC_GET_EDID_MODE(handle, &value), QZUVC_RS_SUCCESS);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(QZUVC_SET_AUDIO_INPUT(handle, QZUVC_I2S_LINE_IN_MIX), QZUVC_RS_SUCCESS);
  EXPECT_EQ(clock().Slept(), std::chrono::milliseconds(500));
  EXPECT_EQ(QZUVC_GET_AUDIO_INPUT(handle, &value), QZUVC_RS_SUCCESS);
  EXPECT_EQ(value, static_cast<std::uint32_t>(QZUVC_I2S_LINE_IN_MIX));
  EXPECT_EQ(QZUVC_SET_AUDIO_INPUT(handle, 7), QZUVC_RS_FAILED);  // there is no input 7
  QZUVC_CLOSE_DEVICE(handle);
}

TEST_F(QzuvcTest, CardThatLeavesMakesCallsFailWhileTheHandleStaysValid) {
  QZUVC_HANDLE handle = Open();
  ASSERT_TRUE(bus().Unplug(1));
  EXPECT_EQ(QZUVC_ENABLE_OSD(handle), QZUVC_RS_FAILED);
  ASSERT_TRUE(bus().ClearFaults(1));
  EXPECT_EQ(QZUVC_ENABLE_OSD(handle), QZUVC_RS_SUCCESS);
  EXPECT_EQ(QZUVC_CLOSE_DEVICE(handle), QZUVC_RS_SUCCESS);
}

// Backends that fail by throwing, as a library under them might.
struct ThrowingDeviceDatabase : DeviceDatabase {
  std::vector<PresentDevice> PresentDevices() override { throw std::runtime_error("device list unreadable"); }
  std::vector<UsbDeviceInterface> UsbDeviceInterfaces() override { throw std::runtime_error("device list unreadable"); }
};
struct ThrowingHid : Hid {
  std::vector<HidInterfaceInfo> Enumerate(std::uint16_t, std::uint16_t) override { throw std::bad_alloc(); }
  std::unique_ptr<HidDevice> Open(const std::string&) override { throw std::bad_alloc(); }
  std::string LastError() const override { return {}; }
};

// No exception leaves a QZUVC_ function: the caller gets a failure code, the trace says what happened.
TEST_F(QzuvcTest, AnExceptionBelowTheFlatApiBecomesAFailureAndATraceLine) {
  QZUVC_HANDLE opened = Open();
  platform().devices = std::make_unique<ThrowingDeviceDatabase>();
  platform().hid = std::make_unique<ThrowingHid>();
  testing::TraceCapture trace;

  QZUVC_DEVICE_INFO* info = nullptr;
  EXPECT_EQ(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info), QZUVC_RS_FAILED);
  std::array<QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> table{};
  table[0] = {ids::VID_F, ids::PID_F01};
  std::uint32_t count = 0;
  EXPECT_EQ(QZUVC_ENUM_ALL_UVC(table.data(), &count), QZUVC_RS_FAILED);
  QZUVC_HANDLE handle = nullptr;
  int32_t hidReady = 0;
  EXPECT_EQ(QZUVC_OPEN_DEVICE(ids::VID_F, ids::PID_F01, &hidReady, &handle), QZUVC_RS_FAILED);
  QZUVC_CLOSE_DEVICE(handle);
  EXPECT_EQ(QZUVC_ENABLE_HDR_TO_SDR_TONE_MAPPING(opened), QZUVC_RS_FAILED);  // re-opens its HID interface

  for (const char* line :
       {"QZUVC_ENUM_AVAILABLE_DEVICE_INFO : failed: device list unreadable",
        "QZUVC_ENUM_ALL_UVC : failed: device list unreadable", "QZUVC_OPEN_DEVICE : failed: std::bad_alloc",
        "QZUVC_ENABLE_HDR_TO_SDR_TONE_MAPPING : failed: std::bad_alloc"}) {
    EXPECT_TRUE(trace.Contains(line)) << line;
  }
  QZUVC_CLOSE_DEVICE(opened);
}

}  // namespace
}  // namespace torvel
