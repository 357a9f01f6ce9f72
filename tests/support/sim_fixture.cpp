// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/sim_fixture.h"

#include <cstdlib>
#include <fstream>

#include "sim/backends/sim_platform.h"

namespace torvel::testing {
namespace {

// No test writes the person's own state (the service history): every test process and the programs
// it starts keep theirs in a folder of its own, removed at its end.
struct TestStateHome {
  std::string path;
  TestStateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvel-state-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path = pattern;
    setenv("XDG_STATE_HOME", path.c_str(), 1);
  }
  ~TestStateHome() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};
const TestStateHome kTestStateHome;

}  // namespace

TraceCapture::TraceCapture() {
  std::shared_ptr<Shared> shared = shared_;
  previous_ = SetTraceSink([shared](std::string_view line) {
    std::lock_guard lock(shared->mutex);
    shared->lines.emplace_back(line);
  });
}

TraceCapture::~TraceCapture() { SetTraceSink(previous_); }

std::vector<std::string> TraceCapture::Lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

bool TraceCapture::Contains(std::string_view fragment) const {
  for (const std::string& line : Lines()) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

int TraceCapture::Count(std::string_view text) const {
  int count = 0;
  for (std::string_view line : Lines()) {
    if (line.starts_with(kTracePrefix)) line.remove_prefix(std::string_view(kTracePrefix).size());
    count += line == text ? 1 : 0;
  }
  return count;
}

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvel-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void SimFixture::StartBus(const sim::InitOptions& options) {
  Status error;
  ASSERT_TRUE((error = sim::SimBench::Init(dir_.path(), options)).ok()) << error.reason();
  bus_.reset();
  platform_.reset();
  auto clock = std::make_unique<sim::VirtualClock>();
  clock_ = clock.get();
  platform_ = sim::CreateSimulatedPlatform(dir_.path(), std::move(clock));
  if (!withMediaDevices_) platform_->mediaDevices.reset();
  bus_ = sim::SimBench::Open(dir_.path(), *clock_, &error);
  ASSERT_TRUE(bus_) << error.reason();
  std::fill(marks_.begin(), marks_.end(), 0);
}

void SimFixture::StartBus(UsbIds model, int cards, int hidInterfaces) {
  sim::InitOptions options;
  options.model = model;
  options.cards = cards;
  options.hidInterfaces = hidInterfaces;
  StartBus(options);
}

std::vector<std::string> SimFixture::Wire(int card) const {
  std::vector<std::string> lines;
  std::ifstream in(sim::WireLogPath(dir_.path(), card));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void SimFixture::MarkWire(int card) { marks_.at(static_cast<std::size_t>(card)) = Wire(card).size(); }

std::vector<std::string> SimFixture::WireSinceMark(int card) const {
  std::vector<std::string> lines = Wire(card);
  std::size_t mark = std::min(marks_.at(static_cast<std::size_t>(card)), lines.size());
  return {lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()};
}

sim::SimBench& SimFixture::bus() { return *bus_; }

sim::CapturedDebugOutput& SimFixture::debugOutput() {
  return dynamic_cast<sim::CapturedDebugOutput&>(*platform_->debugOutput);
}

}  // namespace torvel::testing
