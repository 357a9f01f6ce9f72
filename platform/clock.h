// SPDX-License-Identifier: LGPL-2.1-or-later
// Clock seam: every pause and time reading of the core goes through here, so tests can run the
// design's fixed pauses (500 ms after an audio change, erase polling, …) on a virtual clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace torvel {

class Clock {
 public:
  virtual ~Clock() = default;

  // Blocks the calling thread for the given time (a virtual clock advances instead).
  virtual void Sleep(std::chrono::milliseconds duration) = 0;

  // Monotonic time since an arbitrary start; never goes back.
  virtual std::chrono::milliseconds Now() const = 0;

  // Wall-clock time, milliseconds since the Unix epoch (the simulator stamps persisted events with it).
  virtual std::int64_t EpochMilliseconds() const = 0;

  // Broken-down local time of EpochMilliseconds().
  std::tm LocalTime() const;
};

}  // namespace torvel
