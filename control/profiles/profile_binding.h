// SPDX-License-Identifier: LGPL-2.1-or-later
// Which profile is bound to a card: a file named after its serial in the profile folder, else one
// named after its model, as an administrator drops them in /etc/uvc-torvel/profiles/.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/product_ids.h"

namespace torvel {

inline constexpr char kBoundProfileDirectory[] = "/etc/uvc-torvel/profiles";

// The files that would bind a profile to the card, in the order they are looked for:
// <dir>/<serial>.json (when the card has a serial), <dir>/<model>.json ("VID_F:PID_F01.json"), then
// <dir>/<ids>.json ("2e7f:0f01.json").
std::vector<std::string> BoundProfileCandidates(const std::string& directory, const std::string& serial, UsbIds model);

// The first of the candidates that exists; nullopt when none does.
std::optional<std::string> FindBoundProfile(const std::string& directory, const std::string& serial, UsbIds model);

}  // namespace torvel
