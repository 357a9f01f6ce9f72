// SPDX-License-Identifier: LGPL-2.1-or-later
// The one implementation behind both faces of the bus (sim_wire.h, sim_bench.h): the directory's
// lock and store, the cards' endpoints, and how one bus call runs. Only the faces include it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/status.h"
#include "platform/clock.h"
#include "sim/bus/bus_session.h"
#include "sim/bus/state_store.h"
#include "sim/card/fx3_device.h"
#include "sim/card/hid_endpoint.h"
#include "sim/replay/replay_gate.h"

namespace torvel::sim {

class BusCore {
 public:
  BusCore(std::string directory, Clock& clock);

  // Opens the bus of an existing state directory (one first call, so a directory without a usable
  // bus fails here). Null with the reason in `why`, when given.
  static std::shared_ptr<BusCore> Open(const std::string& directory, Clock& clock, Status* why);

  // One bus call: under both locks, with returning cards back and due erases finished, saving and
  // logging what `fn` changed. What `fn` answered, or why the bus could not be loaded or saved.
  // Nothing it meets escapes as an exception; the cache is then dropped, as it may be half-changed.
  Status Run(const std::function<Status(Session&)>& fn);

  // Run for a call that finds what it asks for or not: whether `fn` found it and the call went through.
  bool Ask(const std::function<bool(Session&)>& fn);

  // A held request waits here, outside the bus lock, before the card sees it: until the hold is
  // cleared, the card leaves the bus or the bus cannot be read. It wakes on every change of the bus,
  // so it waits for the release, never for a fixed time.
  void WaitWhileHeld(int card, const std::function<bool(const CardFaults&)>& holds);

  const std::string& directory() const { return directory_; }

  HidEndpoints endpoints;  // a read request waits here for its reply
  Fx3Endpoints fx3;        // the boot loaders' RAM
  ReplayGate replay;       // the recording a bus made from one answers from

 private:
  Status RunLocked(const std::function<Status(Session&)>& fn);

  std::string directory_;
  Clock& clock_;
  FileLock lock_;
  StateStore store_;
  std::mutex mutex_;
};

// What an exception escaping a bus call becomes: a failure with its text. Only inside a catch.
Status Escaped();

}  // namespace torvel::sim
