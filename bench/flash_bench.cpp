// SPDX-License-Identifier: LGPL-2.1-or-later
// A 1 MiB DisplayPort image through the flash transfer against the simulated card, in virtual time,
// next to the simulator handling the very same reports on its own. The difference per page is what
// the host adds.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/bench_bus.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"

namespace torvel::firmware {
namespace {

constexpr std::size_t kImageSize = 1024 * 1024;
constexpr std::size_t kPages = kImageSize / kPageSize;

// A bus whose erases finish after one poll, and a 1 MiB image file in its directory.
class FlashBench : public bench::BenchBus {
 public:
  FlashBench() : BenchBus(UsbIds{ids::VID_F, ids::PID_F01}, 1), image_(directory + "/dp.bin") {
    std::ofstream out(image_, std::ios::binary);
    for (std::size_t i = 0; i < kImageSize; ++i) out.put(static_cast<char>(i * 31 + i / 4096));
  }
  std::string image_;
};

void BM_HostDownloadsOneMiB(benchmark::State& state) {
  FlashBench bench;
  auto platform = sim::CreateSimulatedPlatform(bench.directory, std::make_unique<sim::VirtualClock>());
  std::string path = platform->hid->Enumerate(ids::VID_F, ids::PID_F01).at(0).path;
  double progress = 0;
  std::ifstream file(bench.image_, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  for (auto _ : state) {
    auto device = platform->hid->Open(path);
    DownloadRequest request{kDisplayPortAreaStart, bytes, false, &progress, nullptr};
    if (!device || !downloadFileToHidDevice(request, *device, *platform->clock)) {
      state.SkipWithError("transfer failed");
      break;
    }
    state.PauseTiming();
    bench.ForgetWire();
    platform->clock->Sleep(std::chrono::seconds(5));  // the card comes back from its reset
    state.ResumeTiming();
  }
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HostDownloadsOneMiB)->Unit(benchmark::kMillisecond);

// The same reports, handed to the simulated card directly: flash mode, the erases and their polls,
// 4096 page writes, the end marker, leave, reset.
void BM_SimulatorTakesOneMiB(benchmark::State& state) {
  FlashBench bench;
  sim::VirtualClock clock;
  Status error;
  auto bus = sim::SimBench::Open(bench.directory, clock, &error);
  std::ifstream in(bench.image_, std::ios::binary);
  std::vector<char> image((std::istreambuf_iterator<char>(in)), {});
  for (auto _ : state) {
    std::array<std::uint8_t, 2> enter{1, 1}, leave{1, 0}, reset{0x12, 0}, status{6, 0};
    bool ok = bench::Took(bus->wire().HidFeature(1, 0, enter), error);
    for (int sector = 0x10; sector <= 0x20; ++sector) {
      std::array<std::uint8_t, 2> erase{5, static_cast<std::uint8_t>(sector)};
      ok = ok && bench::Took(bus->wire().HidOutput(1, 0, erase), error);
      for (int poll = 0; poll < 2; ++poll) {
        status = {6, 0};
        bench::Took(bus->wire().HidInput(1, 0, status), error);
      }
    }
    std::array<std::uint8_t, 261> page{4};
    for (std::size_t p = 0; p < kPages; ++p) {
      std::uint16_t index = static_cast<std::uint16_t>(0x1000 + p);
      page[1] = static_cast<std::uint8_t>(index >> 8);
      page[2] = static_cast<std::uint8_t>(index);
      page[3] = 1;
      page[4] = 0;
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(p * kPageSize), kPageSize, page.begin() + 5);
      ok = ok && bench::Took(bus->wire().HidOutput(1, 0, page), error);
    }
    std::array<std::uint8_t, 5> marker{4, 0x10, 0, 0, 0};
    ok = ok && bench::Took(bus->wire().HidOutput(1, 0, marker), error) &&
         bench::Took(bus->wire().HidFeature(1, 0, leave), error) &&
         bench::Took(bus->wire().HidOutput(1, 0, reset), error);
    if (!ok) {
      state.SkipWithError(error.reason().c_str());
      break;
    }
    state.PauseTiming();
    bench.ForgetWire();
    clock.Advance(std::chrono::seconds(5));
    state.ResumeTiming();
  }
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimulatorTakesOneMiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torvel::firmware
