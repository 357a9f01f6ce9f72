// SPDX-License-Identifier: LGPL-2.1-or-later
// The panel's once-a-second status refresh (video-format poll and interlace query), and the full read
// after an open, against a simulated card: time per refresh and bridge transfers per refresh.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/bench_bus.h"
#include "control/device_status.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"

namespace torvel {
namespace {

std::size_t WireLines(const std::string& directory) {
  std::ifstream in(sim::WireLogPath(directory, 1));
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

template <class Read>
void RunStatusBench(benchmark::State& state, UsbIds model, Read read) {
  bench::BenchBus bus(model);
  const std::string& directory = bus.directory;
  {
    auto platform = sim::CreateSimulatedPlatform(directory, std::make_unique<sim::VirtualClock>());
    MyUVCControl control(*platform);
    if (!control.OpenByIds(model.vendorId, model.productId)) std::abort();
    std::size_t before = WireLines(directory);
    for (auto _ : state) benchmark::DoNotOptimize(read(control));
    // Each bridge transfer is a request and a reply on the wire.
    state.counters["transfers_per_refresh"] =
        static_cast<double>(WireLines(directory) - before) / 2.0 / static_cast<double>(state.iterations());
  }
}

void BM_StatusRefresh_4KFamily(benchmark::State& state) {
  RunStatusBench(state, {ids::VID_F, ids::PID_F01}, [](MyUVCControl& c) { return RefreshSignal(c); });
}
BENCHMARK(BM_StatusRefresh_4KFamily);

void BM_StatusRefresh_Other(benchmark::State& state) {
  RunStatusBench(state, {ids::VID_A, ids::PID_A24}, [](MyUVCControl& c) { return RefreshSignal(c); });
}
BENCHMARK(BM_StatusRefresh_Other);

void BM_FullStatusRead(benchmark::State& state) {
  RunStatusBench(state, {ids::VID_F, ids::PID_F01},
                 [](MyUVCControl& c) { return ReadDeviceStatus(c).failedReads.size(); });
}
BENCHMARK(BM_FullStatusRead);

}  // namespace
}  // namespace torvel
