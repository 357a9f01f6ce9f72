// SPDX-License-Identifier: LGPL-2.1-or-later
// One call's view of the bus: the loaded state, the wire lines it produces, and the time it runs at.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/bus/bus_state.h"
#include "sim/bus/wire_log.h"

namespace torvel::sim {

struct Session {
  BusState& state;
  WireBatch& wire;
  std::int64_t nowMs;          // the clock's epoch milliseconds at the start of the call
  std::string_view directory;  // the state directory (the cards' flash images)
  bool dirty = false;          // the state changed and must be saved

  CardState& Card(int number) { return state.cards[static_cast<std::size_t>(number - 1)]; }
  bool HasCard(int number) const { return number >= 1 && number <= static_cast<int>(state.cards.size()); }
};

}  // namespace torvel::sim
