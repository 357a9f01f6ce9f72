// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated bus as the host meets it: what the simulated backends call. The cards on the bus,
// their HID endpoints, their control endpoints and the hotplug journal, nothing more; faults and
// inspection are the bench's (sim_bench.h), over the same implementation.
//
// State lives in the directory (bus.json, card<N>/wire.log, card<N>/flash.bin) so that it persists
// across processes; every call takes the directory's file lock for its whole duration, so two
// processes on one directory are serialised. Cards are numbered from 1 in bus order.
//
// No call throws: a state directory that cannot be read or written (missing, no permission, a name
// too long, a full disk, a corrupt bus.json) makes the call fail with the reason. So does one that
// another user owns or may write into, and a link, FIFO or device where a state file belongs: the
// simulator never follows or waits on what someone else put there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/clock.h"
#include "sim/bus/bus_directory.h"
#include "sim/bus/bus_types.h"

namespace torvel::sim {

class BusCore;

class SimWire {
 public:
  // Opens an existing state directory; the clock times resets and returns. Null with the reason in
  // `why` (when given) when the directory holds no usable bus.
  static std::unique_ptr<SimWire> Open(const std::string& directory, Clock& clock, Status* why);

  ~SimWire();
  SimWire(const SimWire&) = delete;
  SimWire& operator=(const SimWire&) = delete;

  // Host view: the cards currently on the bus (absent cards are left out unless asked for).
  std::vector<CardView> Cards(bool includeAbsent = false);

  // HID endpoint of card `card`, interface `hidInterface` (0-based). Each request appends its
  // wire.log line. A failure when the card is absent or refuses the report, with the reason.
  Status HidOutput(int card, int hidInterface, std::span<const std::uint8_t> report);
  Status HidInput(int card, int hidInterface, std::span<std::uint8_t> buffer);
  Status HidFeature(int card, int hidInterface, std::span<const std::uint8_t> report);

  // A vendor request on the card's control endpoint (card/fx3_device.h): for a 0xC0 request the
  // card's answer fills `data`. The bytes transferred, or kControlRefused or kControlNoAnswer with
  // the reason. Every request the card receives is logged as a CTRL line and counts toward
  // unplug-after; a card off the bus, or not on `connection` any more (CardView::connection, when
  // given), receives nothing.
  ControlResult ControlTransfer(int card, const ControlSetup& setup, std::span<std::uint8_t> data,
                                std::optional<std::uint64_t> connection = std::nullopt);

  // Hotplug journal: events with a sequence number above `after`. The host reads them: on a bus made
  // from a recording, the removals and arrivals due are played first (replay/replay_gate.h).
  std::vector<BusEvent> EventsAfter(std::uint64_t after);
  // The sequence of the newest event in the journal (0 for none): where a new reader starts.
  std::uint64_t NewestEventSequence();

  const std::string& directory() const;

 private:
  friend class SimBench;  // opens a wire over its own core
  explicit SimWire(std::shared_ptr<BusCore> core);
  std::shared_ptr<BusCore> core_;
};

}  // namespace torvel::sim
