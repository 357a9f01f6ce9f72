// SPDX-License-Identifier: LGPL-2.1-or-later
// The real clock: pauses block the calling thread, times come from the system's clocks.
#include <thread>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

class SystemClock final : public Clock {
 public:
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

  // steady_clock: a wall-clock change during an erase poll must not shorten or stretch it.
  std::chrono::milliseconds Now() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }

  std::int64_t EpochMilliseconds() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

std::unique_ptr<Clock> CreateSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace torvel::linux_backend
