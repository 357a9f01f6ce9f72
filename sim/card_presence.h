// Cards leaving and joining the bus: presence, the hotplug journal and the EVENT lines.
#pragma once

#include "sim/bus_session.h"

namespace torvel::sim {

// Takes the card off the bus: Resetting comes back after the bus's reset delay, Unplugged only when
// put back. Logs "EVENT reset" or "EVENT unplug"; journals a removal when the card was present. The
// card's firmware restarts: out of flash writing mode, no erase running.
void TakeOffBus(Session& session, int card, Presence why);

// Puts an absent card back: it boots again (a serial written since applies now), logs "EVENT plug"
// and journals an arrival. Nothing happens to a present card.
void PutOnBus(Session& session, int card);

// Brings back every resetting card whose delay has passed.
void ReturnDueCards(Session& session);

}  // namespace torvel::sim
