// SPDX-License-Identifier: LGPL-2.1-or-later
// USB hotplug seam: arrival and removal of USB devices, for front ends that rescan on change and
// for jobs that wait for a card to come back.
//
// Every reader subscribes and gets its own queue and descriptor: an event is delivered to every
// subscription made before it happened, so one reader (the main window's watch) never takes an
// event another (a recovery waiting for a replug) waits for. Subscribe may be called from any
// thread; each subscription may be read from any thread, one call at a time or concurrently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvel {

enum class UsbEventKind { Arrival, Removal };

struct UsbEvent {
  UsbEventKind kind = UsbEventKind::Arrival;
  std::uint16_t vendorId = 0;  // 0 when the OS no longer reports it (a removal may not)
  std::uint16_t productId = 0;
  std::string path;  // the device's path in the backend's own terms
};

// One reader's view of the events: those that happened after it was made, each read once.
class UsbHotplugSubscription {
 public:
  virtual ~UsbHotplugSubscription() = default;

  // A descriptor that becomes readable when events are waiting, for poll() or QSocketNotifier;
  // -1 when the backend has none (then call ReadEvents on a timer) or the monitor could not start.
  virtual int Fd() const = 0;

  // The events that arrived since the last call (or the subscription), oldest first; never blocks.
  virtual std::vector<UsbEvent> ReadEvents() = 0;

  // Why the monitor could not start; empty when it runs.
  virtual std::string LastError() const = 0;
};

class UsbHotplug {
 public:
  virtual ~UsbHotplug() = default;

  // A new subscription, never null: one whose monitor could not start says why in LastError.
  virtual std::unique_ptr<UsbHotplugSubscription> Subscribe() = 0;
};

}  // namespace torvel
