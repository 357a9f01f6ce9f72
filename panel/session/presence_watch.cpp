// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/session/presence_watch.h"

#include "panel/session/card_commands.h"

namespace torvel::panel {

PresenceWatch::PresenceWatch(CardCommands& commands, std::chrono::milliseconds period, QObject* parent)
    : QObject(parent), commands_(commands) {
  timer_.setInterval(period);
  connect(&timer_, &QTimer::timeout, this, &PresenceWatch::Check);
}

void PresenceWatch::Watch(const std::string& deviceId, std::function<bool()> paused) {
  ++watch_;
  deviceId_ = deviceId;
  paused_ = std::move(paused);
  present_ = true;
  asking_ = false;
  timer_.start();
}

void PresenceWatch::Stop() {
  ++watch_;
  timer_.stop();
  asking_ = false;
}

// One question at a time; a database that cannot be read says nothing either way.
void PresenceWatch::Check() {
  if (asking_ || (paused_ && paused_())) return;
  asking_ = true;
  commands_.CheckPresent(deviceId_, this, [this, watch = watch_](Answer<bool> answer) {
    if (watch != watch_) return;
    asking_ = false;
    if (!answer.ok() || answer.value == present_) return;
    present_ = answer.value;
    if (present_) {
      emit returned();
    } else {
      emit left();
    }
  });
}

}  // namespace torvel::panel
