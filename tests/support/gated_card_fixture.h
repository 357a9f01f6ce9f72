// SPDX-License-Identifier: LGPL-2.1-or-later
// Simulated cards on a gated clock, opened as control objects: the fixture of the job and card-lock
// tests, which hold a job mid-way and look at what each card received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "control/capi/qzuvc_handles.h"
#include "control/my_uvc_control.h"
#include "firmware/fx3_image.h"
#include "sim/backends/sim_platform.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/support/gated_clock.h"
#include "tests/support/sim_fixture.h"

namespace torvel::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Pattern(std::size_t size, std::uint8_t seed) { return DeviceImagePattern(size, seed); }

class GatedCardFixture : public ::testing::Test {
 protected:
  static constexpr UsbIds kModel{ids::VID_F, ids::PID_F01};

  void TearDown() override {
    if (clock_ != nullptr) clock_->Release();
    qzuvc::UsePlatform(nullptr);
  }

  // A bus of `cards` cards of kModel, the platform on the gated clock, the flat API on it. No media
  // devices: their sources would pause on the gated clock too.
  void StartBus(int cards = 1) {
    sim::InitOptions options;
    options.model = kModel;
    options.cards = cards;
    Status error;
    ASSERT_TRUE((error = sim::SimBench::Init(dir_.path(), options)).ok()) << error.reason();
    auto clock = std::make_unique<GatedClock>();
    clock_ = clock.get();
    platform_ = sim::CreateSimulatedPlatform(dir_.path(), std::move(clock));
    platform_->mediaDevices.reset();
    bus_ = sim::SimBench::Open(dir_.path(), *clock_, &error);
    ASSERT_TRUE(bus_) << error.reason();
    qzuvc::UsePlatform(platform_.get());
  }
  // The position-th card (1-based) of the bus, opened.
  std::unique_ptr<MyUVCControl> Open(int position = 1) {
    auto control = std::make_unique<MyUVCControl>(*platform_);
    std::vector<QZUVC_DEVICE_INFO> devices;
    control->EnumerateCaptureDevices(devices);
    EXPECT_GE(devices.size(), static_cast<std::size_t>(position));
    if (devices.size() < static_cast<std::size_t>(position)) return control;
    EXPECT_EQ(control->OpenByDeviceId(devices[static_cast<std::size_t>(position - 1)].DeviceID), 1);
    return control;
  }
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::vector<std::string> Wire(int card = 1) {
    std::vector<std::string> lines;
    std::ifstream in(sim::WireLogPath(dir_.path(), card));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDirectory dir_;
  GatedClock* clock_ = nullptr;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<sim::SimBench> bus_;
};

}  // namespace torvel::testing
