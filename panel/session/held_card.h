// SPDX-License-Identifier: LGPL-2.1-or-later
// What a window knows of the card its CardCommands hold: whether one is open, the device id and the
// ids the last successful open gave (kept after the card is closed: the per-model rules test them).
// CardCommands owns it and is the only one that changes it; widgets read it on the UI thread.
#pragma once

#include <cstdint>
#include <string>

namespace torvel::panel {

class DeviceSession;

struct HeldCard {
  DeviceSession* session = nullptr;  // the window's session; set for the window's whole life
  bool open = false;                 // a card is open through the session now
  std::string deviceId;              // the instance id of the last successful open
  int vendorId = 0;                  // from the last successful open; 0 before the first
  int productId = 0;
  std::string serial;  // from the last successful open; "" when the card has none
  // Changes at every open and every close: an answer posted under an older generation is stale
  // (its card has gone meanwhile) and must be dropped when it arrives.
  std::uint64_t generation = 0;
};

}  // namespace torvel::panel
