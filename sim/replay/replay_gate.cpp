// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/replay/replay_gate.h"

#include <algorithm>
#include <limits>

#include "sim/bus/card_path.h"
#include "sim/card/card_presence.h"

namespace torvel::sim {

using recording::CardExchange;
using recording::HotplugNote;

namespace {

// The card a note is about: the one its simulated path names ("sim:card2"), else the first card
// that can take it (on the bus for a removal, unplugged for an arrival); 0 for none.
int CardOfNote(Session& session, const HotplugNote& note) {
  Presence wanted = note.arrival ? Presence::Unplugged : Presence::Present;
  if (std::optional<int> number = CardOfSimPath(note.path)) {
    return session.HasCard(*number) && session.Card(*number).presence == wanted ? *number : 0;
  }
  for (int number = 1; session.HasCard(number); ++number) {
    if (session.Card(number).presence == wanted) return number;
  }
  return 0;
}

void Play(Session& session, const HotplugNote& note) {
  int card = CardOfNote(session, note);
  if (card == 0) return;  // it left or comes back by itself
  if (note.arrival) {
    PutOnBus(session, card);
  } else {
    TakeOffBus(session, card, Presence::Unplugged);
  }
}

}  // namespace

const recording::Recording* ReplayGate::Load(const std::string& path, Status& why) {
  if (loaded_ && loadedPath_ == path) return &*loaded_;
  recording::Recording read;
  why = recording::ReadRecording(path, read);
  if (!why.ok()) return nullptr;
  loaded_ = std::move(read);
  loadedPath_ = path;
  return &*loaded_;
}

const CardExchange* ReplayGate::Take(Session& session, const CardExchange& request, Status& why) {
  ReplayCursor& cursor = *session.state.replay;
  const recording::Recording* played = Load(cursor.recording, why);
  if (played == nullptr) return nullptr;
  auto next = std::find_if(played->exchanges.begin(), played->exchanges.end(),
                           [&](const CardExchange& exchange) { return exchange.number >= cursor.nextExchange; });
  bool atEnd = next == played->exchanges.end();
  if (atEnd || !next->SameRequest(request)) {
    int number = atEnd ? played->lines + 1 : next->number;
    why = Status::Failure(StatusKind::InvalidInput,
                          "differs from the recording at exchange " + std::to_string(number) + ": sent " +
                              recording::DescribeRequest(request) + " expected " +
                              (atEnd ? std::string("the end of the recording") : recording::DescribeRequest(*next)));
    if (cursor.divergence.empty()) {
      cursor.divergence = why.reason();
      session.dirty = true;
    }
    return nullptr;
  }
  cursor.nextExchange = next->number + 1;
  session.dirty = true;
  return &*next;
}

// The notes before the next card exchange, not yet played; the cursor moves past each.
void ReplayGate::PlayDue(Session& session, const recording::Recording& played) {
  ReplayCursor& cursor = *session.state.replay;
  auto next = std::find_if(played.exchanges.begin(), played.exchanges.end(),
                           [&](const CardExchange& exchange) { return exchange.number >= cursor.nextExchange; });
  int nextCard = next == played.exchanges.end() ? std::numeric_limits<int>::max() : next->number;
  for (const HotplugNote& note : played.hotplugs) {
    if (note.number < cursor.nextExchange || note.number > nextCard) continue;
    Play(session, note);
    cursor.nextExchange = note.number + 1;
    session.dirty = true;
  }
}

void ReplayGate::PlayHotplug(Session& session) {
  if (!session.state.replay) return;
  Status why;
  if (const recording::Recording* played = Load(session.state.replay->recording, why)) PlayDue(session, *played);
}

Status ReplayGate::Hid(Session& session, const CardExchange& request, std::span<std::uint8_t> buffer,
                       const std::function<Status()>& card) {
  if (!session.state.replay) return card();
  Status why;
  const CardExchange* recorded = Take(session, request, why);
  if (recorded == nullptr) return why;
  (void)card();  // the card takes it (wire.log, resets); the host hears the recording
  PlayHotplug(session);
  if (request.kind == recording::ExchangeKind::HidInput) {
    std::copy_n(recorded->answer.begin(), std::min(recorded->answer.size(), buffer.size()), buffer.begin());
  }
  return recorded->ok ? Status() : Status::Failure(recorded->error);
}

ControlResult ReplayGate::Control(Session& session, const CardExchange& request, std::span<std::uint8_t> data,
                                  const std::function<ControlResult()>& card) {
  if (!session.state.replay) return card();
  Status why;
  const CardExchange* recorded = Take(session, request, why);
  if (recorded == nullptr) return ControlResult{kControlRefused, why};
  (void)card();
  PlayHotplug(session);
  std::copy_n(recorded->answer.begin(), std::min(recorded->answer.size(), data.size()), data.begin());
  if (!recorded->ok) return ControlResult{kControlRefused, Status::Failure(recorded->error)};
  return ControlResult{recorded->transferred, Status()};
}

}  // namespace torvel::sim
