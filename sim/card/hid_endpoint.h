// SPDX-License-Identifier: LGPL-2.1-or-later
// The cards' vendor HID endpoints: the HID-to-I2C bridge (read request 9, reply 10, write 11),
// reset 0x12 and the flash programming reports (flash_endpoint.h), as the card's firmware answers them.
//
// Every request a card receives is logged, refused or not; a card that is not on the bus receives
// nothing. A read request is remembered per card and interface in this object only (reads stay
// cheap: nothing of them is persisted), so its reply must come through the same bus object.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "sim/bus/bus_session.h"
#include "sim/card/flash_endpoint.h"

namespace torvel::sim {

class HidEndpoints {
 public:
  // Each takes one report (or fills one buffer) for interface `hidInterface` of card `card`; fails
  // with the reason when the card cannot receive it (NotFound) or refuses it (InvalidInput for a
  // malformed report).
  Status Output(Session& session, int card, int hidInterface, std::span<const std::uint8_t> report);
  Status Input(Session& session, int card, int hidInterface, std::span<std::uint8_t> buffer);
  Status Feature(Session& session, int card, int hidInterface, std::span<const std::uint8_t> report);

 private:
  struct PendingRead {
    std::uint64_t boot = 0;  // the card's boot the request was made in
    std::vector<std::uint8_t> data;
  };
  using Key = std::pair<int, int>;  // card, interface

  Status ReadRequest(Session& session, Key key, std::span<const std::uint8_t> report);
  Status Write(Session& session, int card, std::span<const std::uint8_t> report);
  Status Reset(Session& session, int card, std::span<const std::uint8_t> report);
  Status Reply(Session& session, Key key, std::span<std::uint8_t> buffer);

  FlashEndpoint flash_;
  std::map<Key, PendingRead> pending_;
};

}  // namespace torvel::sim
