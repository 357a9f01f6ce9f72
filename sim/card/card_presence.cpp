// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/card_presence.h"

#include "sim/card/card_mode.h"
#include "sim/card/flash_memory.h"

namespace torvel::sim {
namespace {

// Moves cards between present, resetting and unplugged, gathering wire lines, journal events and
// the dirty flag in the session. TakeOffBus and StartFromRam set ramBoot and share Leave; PutOnBus
// uses that flag to choose the run mode, then clears it. The mode changes only on return, so Leave
// journals the ids the card had while present. ReturnDueCards ends resets that are due, and
// CountRequest can cause an unplug.
void Leave(Session& session, int card, Presence why, std::string_view event) {
  CardState& state = session.Card(card);
  bool wasPresent = state.presence == Presence::Present;
  state.presence = why;
  state.flash.PowerCycle();
  state.returnAtMs = why == Presence::Resetting ? session.nowMs + session.state.resetDelayMs : 0;
  session.wire.Add(card, EventLine(event));
  if (wasPresent) RecordEvent(session.state.journal, card, false, BusIds(state));
  session.dirty = true;
}

}  // namespace

void TakeOffBus(Session& session, int card, Presence why) {
  // Cleared so that a reset or unplug during a RAM start leads back to the normal power-on choice.
  session.Card(card).ramBoot = false;
  Leave(session, card, why, why == Presence::Resetting ? "reset" : "unplug");
}

void StartFromRam(Session& session, int card) {
  session.Card(card).ramBoot = true;
  Leave(session, card, Presence::Resetting, "boot");
}

void PutOnBus(Session& session, int card, std::optional<RunMode> mode) {
  CardState& state = session.Card(card);
  if (state.presence == Presence::Present) return;
  if (mode) {
    state.mode = *mode;
  } else if (state.ramBoot) {
    state.mode = RunMode::Normal;
  } else {
    state.mode = PowerOnMode(state, FlashPath(std::string(session.directory), card));
  }
  state.ramBoot = false;
  state.presence = Presence::Present;
  state.returnAtMs = 0;
  ++state.boots;
  if (state.pendingSerial) {
    state.serial = *state.pendingSerial;
    state.pendingSerial.reset();
    // The instance id is derived from the serial, so it must follow the new one unless it was
    // fixed.
    if (!state.instanceIdFixed) state.instanceId = MakeInstanceId(state.ids, state.serial, state.port);
  }
  session.wire.Add(card, EventLine("plug"));
  RecordEvent(session.state.journal, card, true, BusIds(state));
  session.dirty = true;
}

void ReturnDueCards(Session& session) {
  for (int card = 1; session.HasCard(card); ++card) {
    const CardState& state = session.Card(card);
    if (state.presence == Presence::Resetting && session.nowMs >= state.returnAtMs) PutOnBus(session, card);
  }
}

void CountRequest(Session& session, int card) {
  CardFaults& faults = session.Card(card).faults;
  if (faults.unplugAfter <= 0) return;
  ++faults.transfers;
  session.dirty = true;
  // With unplugAfter 3, two requests only count; the third disarms the fault and takes the card
  // off.
  if (faults.transfers < faults.unplugAfter) return;
  faults.unplugAfter = 0;
  faults.transfers = 0;
  TakeOffBus(session, card, Presence::Unplugged);
}

}  // namespace torvel::sim
