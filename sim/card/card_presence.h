// SPDX-License-Identifier: LGPL-2.1-or-later
// Cards leaving and joining the bus: presence, the hotplug journal and the EVENT lines.
#pragma once

#include <optional>

#include "sim/bus/bus_session.h"

namespace torvel::sim {

// Takes the card off the bus: Resetting comes back after the bus's reset delay, Unplugged only when
// put back. Logs "EVENT reset" or "EVENT unplug"; journals a removal (with the ids the card was on
// the bus with) when the card was present. The card's firmware restarts: out of flash writing mode,
// no erase running.
void TakeOffBus(Session& session, int card, Presence why);

// The card jumps into a firmware loaded into its RAM: as a reset, but logged "EVENT boot", and it
// comes back running that firmware whatever its flash holds.
void StartFromRam(Session& session, int card);

// Puts an absent card back: it boots again (a serial written since applies now), logs "EVENT plug"
// and journals an arrival. It comes back running `mode`, by default what it starts at power-on (or
// the firmware it jumped into from RAM). Nothing happens to a present card.
void PutOnBus(Session& session, int card, std::optional<RunMode> mode = std::nullopt);

// Brings back every resetting card whose delay has passed.
void ReturnDueCards(Session& session);

// Counts a received request toward an armed unplug fault; the card leaves after the last one.
void CountRequest(Session& session, int card);

}  // namespace torvel::sim
