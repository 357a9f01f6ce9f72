// SPDX-License-Identifier: LGPL-2.1-or-later
// How the panel's window keeps up while it works a card. A 5 ms probe timer on the UI thread measures
// how late it fires (the longest stall) while the window opens a card that has just arrived, while it
// switches the audio input (a write the card answers with a 500 ms pause) and while it refreshes the
// status once a second. Also: the time from the card's arrival on the bus to its first preview frame,
// and the resident memory with a 4K preview running.
//
// Runs under any Qt platform: offscreen by default, QT_QPA_PLATFORM=xcb under Xvfb for real painting.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "base/product_ids.h"
#include "bench/bench_bus.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_view.h"
#include "platform/registry.h"

namespace torvel {
namespace {

using namespace std::chrono_literals;

// Fires every 5 ms and keeps the worst lateness since the last Reset.
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kPeriod);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    clock_.start();
    timer_.start();
  }

  void Reset() {
    worstNs_ = 0;
    lastNs_ = clock_.nsecsElapsed();
  }
  double WorstMs() const { return static_cast<double>(worstNs_) / 1e6; }

 private:
  static constexpr int kPeriod = 5;

  void Tick() {
    qint64 now = clock_.nsecsElapsed();
    worstNs_ = std::max(worstNs_, now - lastNs_ - qint64{kPeriod} * 1'000'000);
    lastNs_ = now;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0;
  qint64 worstNs_ = 0;
};

// Runs the event loop until `done` or `limit` has passed; whether `done` came.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void RunFor(std::chrono::milliseconds time) {
  RunUntil([] { return false; }, time);
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "panel_responsiveness_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// One window with its controller on a simulated bus whose card is off the bus at the start.
struct PanelOnBus {
  explicit PanelOnBus(UsbIds model, sim::Signal signal) : bus(model), platform(CreatePlatform(bus.directory)) {
    Status error;
    clock = platform->clock.get();
    simBus = sim::SimBench::Open(bus.directory, *clock, &error);
    if (!simBus || !simBus->SetSignal(1, signal) || !simBus->Unplug(1)) std::abort();
    window.show();
    controller.Start();
  }
  ~PanelOnBus() { controller.Shutdown(); }

  bench::BenchBus bus;
  std::unique_ptr<Platform> platform;
  Clock* clock = nullptr;
  std::unique_ptr<sim::SimBench> simBus;
  panel::MainWindow window;
  panel::PollingController controller{window, *platform};
};

// Arg 0: a model whose open sets the picture defaults (four or eight settings, each followed by 100 ms);
// arg 1: one without.
void BM_UiStalls(benchmark::State& state) {
  App();
  const UsbIds models[] = {{ids::VID_C, ids::PID_C05}, {ids::VID_F, ids::PID_F01}};
  for (auto _ : state) {
    PanelOnBus panel(models[state.range(0)], sim::Signal{});
    StallProbe probe;
    RunFor(1500ms);  // a scan or two with nothing on the bus

    // The card arrives: the window notices, scans, opens, reads and starts the preview.
    probe.Reset();
    QElapsedTimer arrival;
    arrival.start();
    qint64 openedAt = -1;
    QObject::connect(&panel.controller, &panel::PollingController::cardOpened, [&] { openedAt = arrival.elapsed(); });
    if (!panel.simBus->ClearFaults(1)) state.SkipWithError("the card could not come back");
    bool shown = RunUntil([&] { return panel.window.Preview()->framesShown() > 0; }, 10s);
    if (!shown) state.SkipWithError("no preview frame after the arrival");
    state.counters["arrival_to_frame_ms"] = static_cast<double>(arrival.elapsed());
    state.counters["arrival_to_open_ms"] = static_cast<double>(openedAt);
    state.counters["stall_open_ms"] = probe.WorstMs();

    // Line-in: the write, then the card's 500 ms pause.
    probe.Reset();
    static_cast<QRadioButton*>(panel.window.Control(36002))->click();
    RunFor(1500ms);
    state.counters["stall_audio_input_ms"] = probe.WorstMs();

    // Three refreshes of the signal status.
    probe.Reset();
    RunFor(3200ms);
    state.counters["stall_refresh_ms"] = probe.WorstMs();
  }
}
BENCHMARK(BM_UiStalls)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResidentWith4kPreview(benchmark::State& state) {
  App();
  for (auto _ : state) {
    sim::Signal uhd;
    uhd.width = 3840;
    uhd.height = 2160;
    uhd.frameRate = 30;
    PanelOnBus panel({ids::VID_F, ids::PID_F01}, uhd);
    if (!panel.simBus->ClearFaults(1)) state.SkipWithError("the card could not come back");
    if (!RunUntil([&] { return panel.window.Preview()->framesShown() > 0; }, 15s)) {
      state.SkipWithError("no preview frame");
    }
    RunFor(5s);
    std::uint64_t before = panel.window.Preview()->framesShown();
    RunFor(5s);
    state.counters["frames_shown_per_s"] = static_cast<double>(panel.window.Preview()->framesShown() - before) / 5.0;
    state.counters["resident_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
  }
}
BENCHMARK(BM_ResidentWith4kPreview)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torvel
