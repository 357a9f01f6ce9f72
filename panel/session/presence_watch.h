// SPDX-License-Identifier: LGPL-2.1-or-later
// Watches whether one card is still on the bus: once a second it asks the device database (on the
// window's session) for the card's instance id, and says when the card leaves and when it is back.
// A window that holds a card by its device id uses it so that nothing it sends can reach another card
// once its own has gone.
//
// UI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace torvel::panel {

class CardCommands;

class PresenceWatch : public QObject {
  Q_OBJECT

 public:
  explicit PresenceWatch(CardCommands& commands, std::chrono::milliseconds period = std::chrono::seconds(1),
                         QObject* parent = nullptr);

  // Watches the card `deviceId`, taken as present now. `paused`, when given, skips the checks while it
  // answers true (a job that resets the card holds it meanwhile).
  void Watch(const std::string& deviceId, std::function<bool()> paused = {});
  void Stop();
  bool present() const { return present_; }
  const std::string& deviceId() const { return deviceId_; }

 signals:
  void left();
  void returned();

 private:
  void Check();

  CardCommands& commands_;
  QTimer timer_;
  std::string deviceId_;
  std::function<bool()> paused_;
  bool present_ = true;
  bool asking_ = false;
  unsigned watch_ = 0;  // counts Watch and Stop: an answer for an earlier watch is dropped
};

}  // namespace torvel::panel
