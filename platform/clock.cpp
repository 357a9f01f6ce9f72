// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/clock.h"

namespace torvel {

std::tm Clock::LocalTime() const {
  std::time_t seconds = static_cast<std::time_t>(EpochMilliseconds() / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace torvel
