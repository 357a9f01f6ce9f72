// SPDX-License-Identifier: LGPL-2.1-or-later
// A clock for tests and the simulator: Sleep advances time instead of waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace torvel::sim {

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(std::int64_t startEpochMilliseconds = 1'800'000'000'000)
      : epochStart_(startEpochMilliseconds) {}

  void Sleep(std::chrono::milliseconds duration) override {
    elapsed_ += duration.count();
    slept_ += duration.count();
  }
  std::chrono::milliseconds Now() const override { return std::chrono::milliseconds(elapsed_.load()); }
  std::int64_t EpochMilliseconds() const override { return epochStart_ + elapsed_.load(); }

  // Moves time on without counting it as a pause of the code under test.
  void Advance(std::chrono::milliseconds duration) { elapsed_ += duration.count(); }

  // Total time the code under test asked to sleep.
  std::chrono::milliseconds Slept() const { return std::chrono::milliseconds(slept_.load()); }

 private:
  std::int64_t epochStart_;
  std::atomic<std::int64_t> elapsed_{0};
  std::atomic<std::int64_t> slept_{0};
};

}  // namespace torvel::sim
