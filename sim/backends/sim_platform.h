// SPDX-License-Identifier: LGPL-2.1-or-later
// A Platform whose backends are the simulated bus of a state directory.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace torvel::sim {

// HID, device database, hotplug and USB control answer from the bus in `directory`; debug output is captured in
// memory (see CapturedDebugOutput); card locks are files in `directory`/locks. With a null clock the
// system clock is used. A directory that does not hold a usable bus gives empty lists and failing
// opens, as a machine without cards would, and its reason is traced.
std::unique_ptr<Platform> CreateSimulatedPlatform(const std::string& directory, std::unique_ptr<Clock> clock = nullptr);

}  // namespace torvel::sim
