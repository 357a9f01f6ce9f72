// SPDX-License-Identifier: LGPL-2.1-or-later
// How the host names a simulated card's devices: "sim:card<N>" is its USB device, and its functions
// hang below it ("sim:card<N>/hid<I>", "/video", "/audio", "/usb"), as a real card's interfaces hang
// below its USB device in sysfs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvel::sim {

// "sim:card<N>".
std::string SimCardPath(int card);

// N of a path that is "sim:card<N>" or lies below it ("sim:card<N>/…"); nullopt for any other.
std::optional<int> CardOfSimPath(std::string_view path);

}  // namespace torvel::sim
