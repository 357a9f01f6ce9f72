// SPDX-License-Identifier: LGPL-2.1-or-later
// Recovery's host side against the simulated FX3 boot loader, in virtual time: parsing and checking a
// 512 KiB boot image, and loading it into RAM in 2,048-byte pieces (each written and read back), next
// to the simulator handling the very same requests on its own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/bench_bus.h"
#include "firmware/fx3_device.h"
#include "firmware/fx3_image.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"

namespace torvel::firmware {
namespace {

constexpr std::uint32_t kLoadAddress = 0x40000000;
constexpr std::size_t kImageWords = 512 * 1024 / 4;
constexpr std::size_t kPieceSize = 2048;
constexpr std::size_t kPieces = kImageWords * 4 / kPieceSize;

std::vector<std::uint8_t> ImageBytes() {
  Fx3Image image;
  Fx3Section section;
  section.loadAddress = kLoadAddress;
  for (std::size_t i = 0; i < kImageWords; ++i) section.words.push_back(static_cast<std::uint32_t>(i * 2654435761u));
  image.sections.push_back(std::move(section));
  image.entryAddress = kLoadAddress;
  image.storedChecksum = image.ComputedChecksum();
  return image.Write();
}

// A bus and a 512 KiB boot image file in its directory.
class Fx3Bench : public bench::BenchBus {
 public:
  Fx3Bench() : BenchBus(UsbIds{ids::VID_F, ids::PID_F01}), bytes_(ImageBytes()), image_(directory + "/good.img") {
    std::ofstream(image_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  }
  std::vector<std::uint8_t> bytes_;
  std::string image_;
};

void PerPiece(benchmark::State& state) {
  state.counters["per_piece"] = benchmark::Counter(
      static_cast<double>(kPieces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseAndCheck512KiBImage(benchmark::State& state) {
  std::vector<std::uint8_t> bytes = ImageBytes();
  for (auto _ : state) {
    std::optional<Fx3Image> image = Fx3Image::Parse(bytes);
    if (!image || !image->ChecksumMatches()) state.SkipWithError("image refused");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_ParseAndCheck512KiBImage)->Unit(benchmark::kMicrosecond);

void BM_HostLoads512KiBIntoRam(benchmark::State& state) {
  Fx3Bench bench;
  auto clock = std::make_unique<sim::VirtualClock>();
  sim::VirtualClock& time = *clock;
  auto platform = sim::CreateSimulatedPlatform(bench.directory, std::move(clock));
  Status error;
  auto bus = sim::SimBench::Open(bench.directory, time, &error);
  for (auto _ : state) {
    state.PauseTiming();
    bus->Brick(1, sim::BrickMode::BootLoader);
    bench.ForgetWire();
    state.ResumeTiming();
    Fx3Device device(*platform->usbControl, *platform->clock);
    if (!device.Open(0) || device.DownloadFirmware(bench.bytes_, Fx3Medium::Ram) != Fx3Result::Success) {
      state.SkipWithError("download failed");
      break;
    }
    state.PauseTiming();
    time.Advance(std::chrono::seconds(5));  // the card boots from RAM and comes back
    state.ResumeTiming();
  }
  PerPiece(state);
}
BENCHMARK(BM_HostLoads512KiBIntoRam)->Unit(benchmark::kMillisecond);

void BM_SimulatorTakes512KiBIntoRam(benchmark::State& state) {
  Fx3Bench bench;
  sim::VirtualClock time;
  Status error;
  auto bus = sim::SimBench::Open(bench.directory, time, &error);
  std::vector<std::uint8_t> piece(kPieceSize), back(kPieceSize);
  const std::size_t dataStart = 12;  // signature, control, type, length, address
  for (auto _ : state) {
    state.PauseTiming();
    bus->Brick(1, sim::BrickMode::BootLoader);
    bench.ForgetWire();
    state.ResumeTiming();
    bool ok = true;
    for (std::size_t p = 0; p < kPieces && ok; ++p) {
      std::copy_n(bench.bytes_.begin() + static_cast<std::ptrdiff_t>(dataStart + p * kPieceSize), kPieceSize,
                  piece.begin());
      std::uint32_t address = kLoadAddress + static_cast<std::uint32_t>(p * kPieceSize);
      sim::ControlSetup out{0x40, 0xA0, static_cast<std::uint16_t>(address & 0xFFFF),
                            static_cast<std::uint16_t>(address >> 16)};
      sim::ControlSetup in{0xC0, 0xA0, out.value, out.index};
      ok = bench::Transferred(bus->wire().ControlTransfer(1, out, piece), error) == static_cast<int>(kPieceSize) &&
           bench::Transferred(bus->wire().ControlTransfer(1, in, back), error) == static_cast<int>(kPieceSize);
    }
    sim::ControlSetup start{0x40, 0xA0, 0x0000, 0x4000};
    if (!ok || bench::Transferred(bus->wire().ControlTransfer(1, start, {}), error) < 0) {
      state.SkipWithError(error.reason().c_str());
      break;
    }
    state.PauseTiming();
    time.Advance(std::chrono::seconds(5));
    state.ResumeTiming();
  }
  PerPiece(state);
}
BENCHMARK(BM_SimulatorTakes512KiBIntoRam)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torvel::firmware
