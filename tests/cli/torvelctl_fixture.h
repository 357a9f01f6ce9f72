// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl as a technician runs it: a real process against a simulated bus, checked on its exit code,
// its output and what the card received. The fixture every torvelctl test file shares.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/backends/virtual_clock.h"
#include "tests/support/sim_fixture.h"

namespace torvel {

// The lines of `text`, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A loadable FX3 boot image of exactly `size` bytes (at least 28, a multiple of 4): one section of
// data words in system RAM, then the terminator, entry and checksum.
inline std::vector<std::uint8_t> DeviceImage(std::size_t size) {
  std::vector<std::uint8_t> bytes = {'C', 'Y', 0x1c, 0xb0};
  auto word = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  std::uint32_t words = static_cast<std::uint32_t>((size - 24) / 4), sum = 0;
  word(words);
  word(0x40000000);
  for (std::uint32_t i = 0; i < words; ++i) {
    word(i * 13);
    sum += i * 13;
  }
  word(0);
  word(0x40000000);
  word(sum);
  return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class TorvelctlTest : public ::testing::Test {
 protected:
  // Runs torvelctl with --sim pointing at this test's directory (unless `withSim` is false).
  RunResult Run(const std::string& arguments, bool withSim = true, const std::string& environment = "") {
    std::string errPath = dir_.path() + "/stderr.txt";
    std::string command = environment + " " + std::string(TORVELCTL_PATH) + (withSim ? " --sim " + dir_.path() : "") +
                          " " + arguments + " 2>" + errPath;
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) result.out.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    return result;
  }

  std::vector<std::string> Wire(int card = 1) {
    std::vector<std::string> lines;
    std::ifstream in(sim::WireLogPath(dir_.path(), card));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // A fresh bus, replacing the one a test made before.
  void Init(const std::string& options = "") {
    RunResult result = Run("sim init --force " + dir_.path() + " " + options, false);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // Switches a fault of the simulated card on or off, as `torvelctl sim fault` does.
  void Fault(const std::string& fault) {
    ASSERT_EQ(Run("sim fault " + dir_.path() + " " + fault, false).exitCode, 0) << fault;
  }

  // The simulated bus, to inspect what the cards hold or to change them beside the command.
  std::unique_ptr<sim::SimBench> Bus() {
    Status error;
    auto bus = sim::SimBench::Open(dir_.path(), clock_, &error);
    EXPECT_NE(bus, nullptr) << error.reason();
    return bus;
  }

  // Points the service history and the EDID backups of the torvelctl processes (which inherit
  // XDG_STATE_HOME) at this test's own folder; returns it.
  std::string UseOwnStateDirectory() {
    std::string state = dir_.path() + "/state";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    return state;
  }

  // Every line of the service history in UseOwnStateDirectory's folder, oldest first.
  std::vector<nlohmann::json> History() {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir_.path() + "/state/uvc-torvel/history.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  testing::TempDirectory dir_;
  sim::VirtualClock clock_;
};

}  // namespace torvel
