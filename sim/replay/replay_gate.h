// SPDX-License-Identifier: LGPL-2.1-or-later
// A card that answers as a recording did (sim init --from-recording): each request the host makes
// must be the recording's next card exchange; the card then takes it as usual (its wire.log line, a
// reset, a boot) and the host gets the recorded answer. A request the recording does not hold fails
// with "differs from the recording at exchange N: sent … expected …", so a recording is a
// regression test. On a bus without a recording the card answers by itself.
//
// The USB removals and arrivals the recording holds are played on the bus (the card leaves, or comes
// back) where the host heard of them: once every card exchange before them was answered, at the
// host's next hotplug read or right after that exchange, whichever comes first. A card that left by
// itself (a reset, a boot) is not taken off again, nor one that is on its way back put back early.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/status.h"
#include "platform/recording/recording_format.h"
#include "sim/bus/bus_session.h"
#include "sim/bus/bus_types.h"

namespace torvel::sim {

class ReplayGate {
 public:
  // A HID request: `request` as the host made it; an input report's answer goes into `buffer`.
  Status Hid(Session& session, const recording::CardExchange& request, std::span<std::uint8_t> buffer,
             const std::function<Status()>& card);
  // A control transfer; a device-to-host answer goes into `data`.
  ControlResult Control(Session& session, const recording::CardExchange& request, std::span<std::uint8_t> data,
                        const std::function<ControlResult()>& card);
  // Plays the recorded removals and arrivals that are due (above); the host is about to read events.
  void PlayHotplug(Session& session);

 private:
  // The recorded exchange that answers `request`, moving the cursor past it; null with the reason.
  const recording::CardExchange* Take(Session& session, const recording::CardExchange& request, Status& why);
  const recording::Recording* Load(const std::string& path, Status& why);
  void PlayDue(Session& session, const recording::Recording& played);

  std::string loadedPath_;
  std::optional<recording::Recording> loaded_;
};

}  // namespace torvel::sim
