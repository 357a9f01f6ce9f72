// SPDX-License-Identifier: LGPL-2.1-or-later
// A virtual clock whose pauses of one length can be held at a gate, so a test can act while a job
// is mid-way (between two erase polls, two EDID chunks, two XO3 steps) without sleeping for real.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "sim/backends/virtual_clock.h"

namespace torvel::testing {

class GatedClock : public sim::VirtualClock {
 public:
  using VirtualClock::VirtualClock;

  // From now on every pause of `length` waits until Release; pauses of other lengths go on.
  void Hold(std::chrono::milliseconds length) {
    std::lock_guard lock(mutex_);
    held_ = length;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_.reset();
    changed_.notify_all();
  }
  // Waits until `count` pauses wait at the gate; false when they did not come within `limit` (a job
  // ended first).
  bool WaitForSleeper(int count = 1, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this, count] { return sleepers_ >= count; });
  }

  void Sleep(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    if (held_ == duration) {
      ++sleepers_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return held_ != duration; });
      --sleepers_;
    }
    lock.unlock();
    VirtualClock::Sleep(duration);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::chrono::milliseconds> held_;
  int sleepers_ = 0;
};

}  // namespace torvel::testing
