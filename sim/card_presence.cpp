#include "sim/card_presence.h"

namespace torvel::sim {

void TakeOffBus(Session& session, int card, Presence why) {
  CardState& state = session.Card(card);
  bool wasPresent = state.presence == Presence::Present;
  state.presence = why;
  state.flash.PowerCycle();
  state.returnAtMs = why == Presence::Resetting ? session.nowMs + session.state.resetDelayMs : 0;
  session.wire.Add(card, EventLine(why == Presence::Resetting ? "reset" : "unplug"));
  if (wasPresent) RecordEvent(session.state.journal, card, false, state.ids);
  session.dirty = true;
}

void PutOnBus(Session& session, int card) {
  CardState& state = session.Card(card);
  if (state.presence == Presence::Present) return;
  state.presence = Presence::Present;
  state.returnAtMs = 0;
  ++state.boots;
  if (state.pendingSerial) {
    state.serial = *state.pendingSerial;
    state.pendingSerial.reset();
    if (!state.instanceIdFixed) state.instanceId = MakeInstanceId(state.ids, state.serial, card);
  }
  session.wire.Add(card, EventLine("plug"));
  RecordEvent(session.state.journal, card, true, state.ids);
  session.dirty = true;
}

void ReturnDueCards(Session& session) {
  for (int card = 1; session.HasCard(card); ++card) {
    const CardState& state = session.Card(card);
    if (state.presence == Presence::Resetting && session.nowMs >= state.returnAtMs) PutOnBus(session, card);
  }
}

}  // namespace torvel::sim
