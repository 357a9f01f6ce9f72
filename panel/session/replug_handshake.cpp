// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/session/replug_handshake.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace torvel::panel {

struct ReplugHandshake::State {
  std::mutex mutex;
  std::condition_variable changed;
  ReplugHandshake* owner = nullptr;  // null once closed
  bool waiting = false;
  std::optional<bool> answer;
};

ReplugHandshake::ReplugHandshake(QObject* parent) : QObject(parent), state_(std::make_shared<State>()) {
  state_->owner = this;
}

ReplugHandshake::~ReplugHandshake() { Close(); }

std::function<bool()> ReplugHandshake::Prompt() {
  return [state = state_] {
    std::unique_lock lock(state->mutex);
    if (state->owner == nullptr) return false;
    state->answer.reset();
    state->waiting = true;
    ReplugHandshake* owner = state->owner;
    QMetaObject::invokeMethod(
        owner, [owner] { emit owner->asked(); }, Qt::QueuedConnection);
    state->changed.wait(lock, [&] { return state->owner == nullptr || state->answer.has_value(); });
    state->waiting = false;
    return state->owner != nullptr && state->answer.value_or(false);
  };
}

void ReplugHandshake::Answer(bool replugged) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->waiting) return;
    state_->answer = replugged;
  }
  state_->changed.notify_all();
}

void ReplugHandshake::Close() {
  {
    std::lock_guard lock(state_->mutex);
    state_->owner = nullptr;
  }
  state_->changed.notify_all();
}

bool ReplugHandshake::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->waiting;
}

}  // namespace torvel::panel
