// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared helpers of the simulator tests: a fresh state directory per test with a bus on it, the
// bridge's reports, and bus.json as the tests read and edit it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"

namespace torvel::sim::testing {

using Bytes = std::vector<std::uint8_t>;

// Output report 9: read `count` bytes of register `reg` of the I2C device at `address`.
inline Bytes ReadRequest(std::uint8_t address, std::uint8_t reg, std::uint8_t count) {
  return {0x09, address, reg, count};
}

// Output report 11 (37 bytes): write `data` to register `reg`.
inline Bytes WriteReport(std::uint8_t address, std::uint8_t reg, const Bytes& data) {
  Bytes report(37, 0);
  report[0] = 0x0B;
  report[1] = address;
  report[2] = reg;
  report[3] = static_cast<std::uint8_t>(data.size());
  for (std::size_t i = 0; i < data.size() && 4 + i < report.size(); ++i) report[4 + i] = data[i];
  return report;
}

// Output report 4 (261 bytes): program the first `length` of `data` at page `page`.
inline Bytes PageReport(std::uint16_t page, std::uint16_t length, const Bytes& data) {
  Bytes report(261, 0);
  report[0] = 0x04;
  report[1] = static_cast<std::uint8_t>(page >> 8);
  report[2] = static_cast<std::uint8_t>(page);
  report[3] = static_cast<std::uint8_t>(length >> 8);
  report[4] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < data.size() && i < 256; ++i) report[5 + i] = data[i];
  return report;
}

inline Bytes ReplyBuffer() {
  Bytes buffer(37, 0);
  buffer[0] = 0x0A;
  return buffer;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The outcome of a request a test sent, as a bool; a refusal's reason lands in `reason`.
inline bool Took(const Status& status, std::string& reason) {
  if (!status.ok()) reason = status.reason();
  return status.ok();
}
inline int Transferred(const ControlResult& result, std::string& reason) {
  if (result.transferred < 0) reason = result.status.reason();
  return result.transferred;
}

// A fresh state directory, removed after the test.
class StateDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvel-sim-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  void InitBus(UsbIds model, int cards = 1, int hidInterfaces = 1) {
    Status error;
    ASSERT_TRUE((error = SimBench::Init(directory_, InitOptions{model, cards, hidInterfaces})).ok()) << error.reason();
  }

  std::unique_ptr<SimBench> OpenBus() {
    Status error;
    std::unique_ptr<SimBench> bus = SimBench::Open(directory_, clock_, &error);
    EXPECT_NE(bus, nullptr) << error.reason();
    return bus;
  }

  // InitBus, then bus_ on it.
  void StartBus(UsbIds model, int cards = 1, int hidInterfaces = 1) {
    InitBus(model, cards, hidInterfaces);
    bus_ = OpenBus();
    ASSERT_NE(bus_, nullptr);
  }

  // A read through the bridge of card 1: request, then reply. The reply buffer, or empty when the
  // card refused either.
  Bytes BridgeRead(std::uint8_t address, std::uint8_t reg, std::uint8_t count, int hidInterface = 0) {
    if (!Took(bus_->wire().HidOutput(1, hidInterface, ReadRequest(address, reg, count)), error_)) return {};
    Bytes reply = ReplyBuffer();
    if (!Took(bus_->wire().HidInput(1, hidInterface, reply), error_)) return {};
    return reply;
  }

  std::vector<std::string> WireLines(int card = 1) const { return ReadLines(WireLogPath(directory_, card)); }

  nlohmann::json BusJson() const {
    std::ifstream file(directory_ + "/bus.json");
    return nlohmann::json::parse(file);
  }
  void WriteBusJson(const nlohmann::json& document) const {
    std::ofstream file(directory_ + "/bus.json", std::ios::trunc);
    file << document.dump(2);
  }

  // The file `name` of the directory as stat(2) sees it (to tell whether it was rewritten).
  struct stat FileStat(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(::stat((directory_ + "/" + name).c_str(), &info), 0) << name;
    return info;
  }

  std::string directory_;
  VirtualClock clock_;
  std::unique_ptr<SimBench> bus_;  // after StartBus
  std::string error_;              // the reason of the last refused request
};

inline constexpr UsbIds kF01{ids::VID_F, ids::PID_F01};
inline constexpr UsbIds kG01{ids::VID_G, ids::PID_G01};

}  // namespace torvel::sim::testing
