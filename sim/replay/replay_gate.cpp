// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/replay/replay_gate.h"

#include <algorithm>

namespace torvel::sim {

using recording::CardExchange;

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

Status ReplayGate::Hid(Session& session, const CardExchange& request, std::span<std::uint8_t> buffer,
                       const std::function<Status()>& card) {
  if (!session.state.replay) return card();
  Status why;
  const CardExchange* recorded = Take(session, request, why);
  if (recorded == nullptr) return why;
  (void)card();  // the card takes it (wire.log, resets); the host hears the recording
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
  std::copy_n(recorded->answer.begin(), std::min(recorded->answer.size(), data.size()), data.begin());
  if (!recorded->ok) return ControlResult{kControlRefused, Status::Failure(recorded->error)};
  return ControlResult{recorded->transferred, Status()};
}

}  // namespace torvel::sim
