// SPDX-License-Identifier: LGPL-2.1-or-later
// What one 4-byte register read (and a 1-byte write) costs on the host, next to what the simulated card
// spends handling the same request and reply. The difference is the host path: bridge, lock, re-open,
// buffers.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/trace.h"
#include "bench/bench_bus.h"
#include "control/my_uvc_control.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"

namespace torvel {
namespace {

// A fresh one-card bus and the simulated platform over it.
class BridgeBench {
 public:
  BridgeBench() : platform_(sim::CreateSimulatedPlatform(bus_.directory, std::make_unique<sim::VirtualClock>())) {}
  Platform& platform() { return *platform_; }
  const std::string& directory() const { return bus_.directory; }

 private:
  bench::BenchBus bus_{UsbIds{ids::VID_F, ids::PID_F01}};
  std::unique_ptr<Platform> platform_;
};

constexpr std::array<std::uint8_t, 4> kReadRequest{9, 0x55, 0x02, 4};

// The card alone: request and reply handed straight to the simulated bus.
void BM_SimulatorHandlesRead(benchmark::State& state) {
  BridgeBench bench;
  sim::VirtualClock clock;
  Status error;
  auto bus = sim::SimBench::Open(bench.directory(), clock, &error);
  std::array<std::uint8_t, 37> reply{};
  for (auto _ : state) {
    reply[0] = 10;
    bool ok = bench::Took(bus->wire().HidOutput(1, 0, kReadRequest), error) &&
              bench::Took(bus->wire().HidInput(1, 0, reply), error);
    if (!ok) state.SkipWithError(error.reason().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_SimulatorHandlesRead);

// The platform seam: open the interface, request, reply — what the OS side of one transfer costs.
void BM_SeamOpenAndRead(benchmark::State& state) {
  BridgeBench bench;
  std::string path = bench.platform().hid->Enumerate(ids::VID_F, ids::PID_F01).at(0).path;
  std::array<std::uint8_t, 37> reply{};
  for (auto _ : state) {
    auto device = bench.platform().hid->Open(path);
    reply[0] = 10;
    if (!device || !device->SetOutputReport(kReadRequest) || !device->GetInputReport(reply)) {
      state.SkipWithError("transfer failed");
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_SeamOpenAndRead);

// The whole host path: MyUVCControl::ReadI2cData with the trace off.
void BM_HostReadI2cData(benchmark::State& state) {
  BridgeBench bench;
  MyUVCControl control(bench.platform());
  if (!control.OpenByIds(ids::VID_F, ids::PID_F01)) std::abort();
  std::array<std::uint8_t, 4> version{};
  for (auto _ : state) {
    if (!control.ReadI2cData(version.data(), 0x55, 0x02, 4)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(version);
  }
}
BENCHMARK(BM_HostReadI2cData);

// A 1-byte register write through MyUVCControl: besides the transfer, the write asks the card's lock
// whether a firmware job of another holder has the card.
void BM_HostWriteI2cData(benchmark::State& state) {
  BridgeBench bench;
  MyUVCControl control(bench.platform());
  if (!control.OpenByIds(ids::VID_F, ids::PID_F01)) std::abort();
  const std::uint8_t osdOn = 1;
  for (auto _ : state) {
    if (!control.WriteI2cData(&osdOn, 1, 0x55, 0x07)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_HostWriteI2cData);

}  // namespace
}  // namespace torvel
