// SPDX-License-Identifier: LGPL-2.1-or-later
// The capture side: the audio level callback's throughput next to a plain copy of the same buffers,
// and the time from opening a simulated card to its first delivered frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_bus.h"
#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "graph/sample_meters.h"
#include "sim/backends/sim_platform.h"

namespace torvel {
namespace {

constexpr std::size_t kFrames = 960;  // one 20 ms buffer of 48 kHz stereo S16
constexpr std::size_t kBufferBytes = kFrames * 2 * sizeof(std::int16_t);

std::vector<std::uint8_t> ToneBuffer() {
  std::vector<std::uint8_t> buffer(kBufferBytes);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 37);
  return buffer;
}

void BM_AudioLevelCallback(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = ToneBuffer();
  AudioLevels levels;
  for (auto _ : state) {
    AudioLevels::Callback(0.0, buffer.data(), static_cast<std::int32_t>(buffer.size()), 1, 0, &levels);
    benchmark::DoNotOptimize(levels.left.load());
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kFrames * 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AudioLevelCallback);

void BM_CopyOfTheSameBuffer(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = ToneBuffer(), copy(kBufferBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), buffer.data(), buffer.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kFrames * 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyOfTheSameBuffer);

std::int32_t FirstFrame(double, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, void* seen) {
  static_cast<std::atomic<bool>*>(seen)->store(true);
  return 1;
}

// QZUVC_OPEN_DEVICE_EX on an unflagged model (no picture defaults) until the frame callback first runs,
// on the system clock, as a front end sees it.
void BM_OpenToFirstFrame(benchmark::State& state) {
  bench::BenchBus bus(UsbIds{ids::VID_F, ids::PID_F01});
  auto platform = sim::CreateSimulatedPlatform(bus.directory);
  qzuvc::UsePlatform(platform.get());
  for (auto _ : state) {
    std::atomic<bool> seen{false};
    QZUVC_HANDLE handle = nullptr;
    int32_t ready = 0;
    if (QZUVC_OPEN_DEVICE_EX("USB\\VID_2E7F&PID_0F01\\TV000001", &ready, &handle, nullptr, &FirstFrame, &seen, nullptr,
                             nullptr, nullptr, nullptr) != QZUVC_RS_SUCCESS) {
      state.SkipWithError("open failed");
      break;
    }
    while (!seen) std::this_thread::yield();
    state.PauseTiming();
    QZUVC_CLOSE_DEVICE(handle);
    state.ResumeTiming();
  }
  qzuvc::UsePlatform(nullptr);
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace torvel
