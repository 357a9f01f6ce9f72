// USB hotplug seam: arrival and removal of USB devices, for front ends that rescan on change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvel {

enum class UsbEventKind { Arrival, Removal };

struct UsbEvent {
  UsbEventKind kind = UsbEventKind::Arrival;
  std::uint16_t vendorId = 0;  // 0 when the OS no longer reports it (a removal may not)
  std::uint16_t productId = 0;
  std::string path;            // the device's path in the backend's own terms
};

class UsbHotplug {
 public:
  virtual ~UsbHotplug() = default;

  // A descriptor that becomes readable when events are waiting, for poll() or QSocketNotifier;
  // -1 when the backend has none (then call ReadEvents on a timer) or the monitor could not start.
  virtual int Fd() const = 0;

  // The events that arrived since the last call, oldest first; never blocks.
  virtual std::vector<UsbEvent> ReadEvents() = 0;

  // Why the monitor could not start; empty when it runs.
  virtual std::string LastError() const = 0;
};

}  // namespace torvel
