// SPDX-License-Identifier: LGPL-2.1-or-later
// A simulated card for the main window's tests: a fresh bus in a temporary directory, a platform over
// it on a gated clock (no capture graphs), and the window's typed card calls (CardCommands) with the
// card open through them. Readers for what the card received and for the debug output.
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "panel/session/card_commands.h"
#include "panel/session/device_session.h"
#include "sim/backends/captured_output.h"
#include "sim/backends/sim_platform.h"
#include "sim/faces/sim_bench.h"
#include "tests/support/gated_clock.h"

namespace torvel::panel::testing {

class SimCard {
 public:
  explicit SimCard(UsbIds model) {
    sim::InitOptions options;
    options.model = model;
    Status error;
    if (!dir_.isValid() || !(error = sim::SimBench::Init(Directory(), options)).ok()) {
      qFatal("cannot make a simulated bus: %s", error.reason().c_str());
    }
    auto clock = std::make_unique<torvel::testing::GatedClock>();
    clock_ = clock.get();
    platform_ = sim::CreateSimulatedPlatform(Directory(), std::move(clock));
    platform_->mediaDevices.reset();  // no capture graphs: their sources would move the clock
    bus_ = sim::SimBench::Open(Directory(), busClock_, &error);
    commands_ = std::make_unique<CardCommands>(*platform_);
  }
  ~SimCard() {
    clock_->Release();
    commands_.reset();
  }

  // Opens the card through the commands (no capture), as the window does; false when it did not open.
  // What the open wrote to the card and the debug output is not counted by Requests and DebugTexts.
  bool Open() {
    OpenOptions options;
    options.startCapture = false;
    std::optional<Status> opened;
    QObject receiver;
    commands_->Open(bus_->wire().Cards().at(0).instanceId, options, &receiver,
                    [&](Answer<OpenedCard> answer) { opened = answer.status; });
    if (!QTest::qWaitFor([&] { return opened.has_value(); }) || !opened->ok()) return false;
    MarkWire();
    debugMark_ = AllDebugTexts().size();
    return true;
  }
  // Lets go of the card, as the window does at a rescan.
  void Close() {
    bool closed = false;
    commands_->Close(nullptr, [&] { closed = true; });
    if (!QTest::qWaitFor([&] { return closed; })) qFatal("the close did not answer");
  }

  // Runs work(control) on the session thread and waits for its result.
  template <typename Work>
  auto Run(Work work) {
    using Result = std::invoke_result_t<Work&, MyUVCControl&>;
    std::optional<Result> result;
    QObject receiver;
    commands_->session().Post([work](MyUVCControl& control) { return std::optional<Result>(work(control)); }, &receiver,
                              [&](std::optional<Result> answer, const Status&) { result = std::move(answer); });
    if (!QTest::qWaitFor([&] { return result.has_value(); })) qFatal("the session did not answer");
    return *result;
  }
  // Waits until every call posted so far has run.
  void Drain() {
    Run([](MyUVCControl&) { return true; });
  }

  // The requests the card received since the last MarkWire, as "OUT …" lines cut to `width`
  // characters (a read request is 15 long, "OUT 0b 55 08 01 03" of a write 18).
  std::vector<std::string> Requests(std::size_t width = 18) const {
    std::vector<std::string> all = WireLines(), requests;
    for (std::size_t i = mark_; i < all.size(); ++i) {
      if (all[i].starts_with("OUT ")) requests.push_back(all[i].substr(0, width));
    }
    return requests;
  }
  void MarkWire() { mark_ = WireLines().size(); }

  std::vector<std::string> DebugTexts() const {
    std::vector<std::string> all = AllDebugTexts();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(debugMark_, all.size())), all.end()};
  }

  // Moves time on for the host and for the test's own view of the bus (a reset card returns after a while).
  void Advance(std::chrono::milliseconds duration) {
    clock_->Advance(duration);
    busClock_.Advance(duration);
  }

  CardCommands& commands() { return *commands_; }
  const HeldCard& held() const { return commands_->card(); }
  sim::SimBench& bus() { return *bus_; }
  torvel::testing::GatedClock& clock() { return *clock_; }
  std::string Directory() const { return dir_.path().toStdString(); }

 private:
  std::vector<std::string> AllDebugTexts() const {
    return static_cast<sim::CapturedDebugOutput&>(*platform_->debugOutput).Texts();
  }
  std::vector<std::string> WireLines() const {
    std::vector<std::string> lines;
    std::ifstream in(sim::WireLogPath(Directory(), 1));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  QTemporaryDir dir_;
  torvel::testing::GatedClock* clock_ = nullptr;  // owned by platform_
  std::unique_ptr<Platform> platform_;
  sim::VirtualClock busClock_;
  std::unique_ptr<sim::SimBench> bus_;
  std::unique_ptr<CardCommands> commands_;
  std::size_t mark_ = 0;
  std::size_t debugMark_ = 0;
};

}  // namespace torvel::panel::testing
