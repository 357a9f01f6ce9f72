// SPDX-License-Identifier: LGPL-2.1-or-later
// Test support: a fresh simulated bus in a temporary directory, the platform over it, and readers
// for what the cards received (wire.log) and for the trace lines the host wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/trace.h"
#include "platform/platform.h"
#include "sim/backends/captured_output.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"

namespace torvel::testing {

// Collects trace lines while alive; restores the previous sink afterwards.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  std::vector<std::string> Lines() const;
  bool Contains(std::string_view fragment) const;
  // How many lines read exactly `text` after the trace prefix.
  int Count(std::string_view text) const;

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  TraceSink previous_;
};

// A unique empty directory, removed at the end of the test.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class SimFixture : public ::testing::Test {
 protected:
  // Without media devices an open starts no capture graph: the simulated sources would otherwise
  // run on the virtual clock and move it. Media tests ask for them.
  explicit SimFixture(bool withMediaDevices = false) : withMediaDevices_(withMediaDevices) {}

  // Replaces the bus with fresh cards and makes a new platform over it.
  void StartBus(const sim::InitOptions& options);
  void StartBus(UsbIds model, int cards = 1, int hidInterfaces = 1);

  // The lines card `card` received so far, and only those since the last call of MarkWire.
  std::vector<std::string> Wire(int card = 1) const;
  void MarkWire(int card = 1);
  std::vector<std::string> WireSinceMark(int card = 1) const;

  sim::SimBench& bus();
  Platform& platform() { return *platform_; }
  sim::VirtualClock& clock() { return *clock_; }
  sim::CapturedDebugOutput& debugOutput();
  const std::string& directory() const { return dir_.path(); }

 private:
  TempDirectory dir_;
  std::unique_ptr<Platform> platform_;
  sim::VirtualClock* clock_ = nullptr;  // owned by platform_
  std::unique_ptr<sim::SimBench> bus_;
  std::vector<std::size_t> marks_ = std::vector<std::size_t>(17, 0);
  bool withMediaDevices_ = false;
};

}  // namespace torvel::testing
