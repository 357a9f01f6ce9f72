// SPDX-License-Identifier: LGPL-2.1-or-later
// The preview path: a simulated card's video through the graph the open builds (capture → sample
// grabber → decompressor → converter → renderer at the preview panel's size), next to a gst-launch-1.0
// pipeline of the same source that converts every frame at full resolution into a fake sink. Both run
// live for the same time; the figures are delivered frames per second, dropped frames and CPU time
// per frame. TORVEL_BENCH_SECONDS shortens the default 20 s.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/capture_names.h"
#include "base/text.h"
#include "bench/bench_bus.h"
#include "graph/preview_surface.h"
#include "graph/sample_meters.h"
#include "graph/video_graph.h"
#include "sim/backends/sim_platform.h"

namespace torvel {
namespace {

struct PreviewCase {
  UsbIds model;
  const char* caps;  // what the card's source delivers first, for the baseline
  int frameRate;
};

const PreviewCase kFullHd{
    {ids::VID_C, ids::PID_C05}, "video/x-raw,format=YUY2,width=1920,height=1080,framerate=60/1", 60};
const PreviewCase kUltraHd{
    {ids::VID_F, ids::PID_F01}, "video/x-raw,format=NV12,width=3840,height=2160,framerate=30/1", 30};

int Seconds() {
  const char* text = std::getenv("TORVEL_BENCH_SECONDS");
  int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 20;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// CPU seconds gst-launch-1.0 spends on `frames` frames of the source converted at full resolution;
// negative when it could not run.
double BaselineCpuSeconds(const PreviewCase& c, int frames) {
  std::vector<std::string> words = {"gst-launch-1.0",
                                    "-q",
                                    "videotestsrc",
                                    "pattern=smpte100",
                                    "is-live=true",
                                    "num-buffers=" + std::to_string(frames),
                                    "!",
                                    c.caps,
                                    "!",
                                    "videoconvert",
                                    "!",
                                    "video/x-raw,format=BGRx",
                                    "!",
                                    "fakesink"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

std::int32_t CountFrame(double time, std::uint8_t* data, std::int32_t length, std::int32_t one, std::int32_t zero,
                        void* delivery) {
  return FrameDelivery::Callback(time, data, length, one, zero, delivery);
}

void BM_PreviewPath(benchmark::State& state, PreviewCase c) {
  bench::BenchBus bus(c.model);
  auto platform = sim::CreateSimulatedPlatform(bus.directory);
  int seconds = Seconds();
  for (auto _ : state) {
    CAnalogDeviceVideoGraph graph(platform->mediaDevices.get());
    PreviewSurface surface;
    FrameDelivery frames;
    frames.frameInterval = 1.0 / c.frameRate;
    std::wstring name = WideText(
        VideoCaptureName(c.model.vendorId, c.model.productId, "", CaptureFlagsOf(c.model.vendorId, c.model.productId)));
    VideoFormat format;
    if (!graph.Create(name, 0, &surface, &CountFrame, &frames) ||
        !graph.GetFormat(&format.fourcc, &format.width, &format.height, &format.bitCount, &format.frameRate) ||
        !graph.SetFormat(format.fourcc, format.width, format.height, format.bitCount, &surface, format.frameRate)) {
      state.SkipWithError("the card's video graph could not be built");
      return;
    }
    double cpuBefore = ProcessCpuSeconds();
    graph.Run();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    graph.Stop();
    double cpu = ProcessCpuSeconds() - cpuBefore;
    double delivered = static_cast<double>(frames.delivered);
    state.counters["delivered_fps"] = delivered / seconds;
    state.counters["shown_fps"] = static_cast<double>(surface.frames()) / seconds;
    state.counters["dropped"] = static_cast<double>(frames.dropped);
    state.counters["cpu_ms_per_frame"] = delivered > 0 ? cpu * 1000 / delivered : 0;

    int baselineFrames = seconds * c.frameRate;
    double baseline = BaselineCpuSeconds(c, baselineFrames);
    if (baseline < 0) {
      state.SkipWithError("gst-launch-1.0 did not run");
      return;
    }
    state.counters["baseline_cpu_ms_per_frame"] = baseline * 1000 / baselineFrames;
    if (delivered > 0) state.counters["ratio"] = (cpu / delivered) / (baseline / baselineFrames);
  }
}
BENCHMARK_CAPTURE(BM_PreviewPath, 1080p60_YUY2, kFullHd)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewPath, 2160p30_NV12, kUltraHd)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace torvel
