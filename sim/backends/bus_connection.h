// SPDX-License-Identifier: LGPL-2.1-or-later
// What the simulated backends share: the wire of the state directory's bus, opened on first use (the
// directory may not hold a bus yet), and the clock that times its resets.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/clock.h"
#include "sim/faces/sim_wire.h"

namespace torvel::sim {

class BusConnection {
 public:
  BusConnection(std::string directory, std::shared_ptr<Clock> clock)
      : directory_(std::move(directory)), clock_(std::move(clock)) {}

  // The bus's wire, or null with the reason in `why` (when given) while the directory holds no
  // usable bus (the reason is also traced, once for each new reason).
  SimWire* Wire(Status* why = nullptr);

  // The card as the host sees it; nullopt with the reason when it is not on the bus (or there is no bus).
  std::optional<CardView> PresentCard(int card, Status* why);

  // The present cards; empty without a bus.
  std::vector<CardView> PresentCards();

  const std::string& directory() const { return directory_; }
  Clock& clock() { return *clock_; }

 private:
  std::string directory_;
  std::shared_ptr<Clock> clock_;
  std::mutex mutex_;
  std::unique_ptr<SimWire> wire_;
  std::string tracedReason_;  // the last reason the bus could not be opened, as traced
};

// A Clock that shares another, so the bus's clock outlives whichever owner goes first.
class SharedClock : public Clock {
 public:
  explicit SharedClock(std::shared_ptr<Clock> inner) : inner_(std::move(inner)) {}
  void Sleep(std::chrono::milliseconds duration) override { inner_->Sleep(duration); }
  std::chrono::milliseconds Now() const override { return inner_->Now(); }
  std::int64_t EpochMilliseconds() const override { return inner_->EpochMilliseconds(); }

 private:
  std::shared_ptr<Clock> inner_;
};

}  // namespace torvel::sim
