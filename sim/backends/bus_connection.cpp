#include "sim/backends/bus_connection.h"

#include "base/trace.h"

namespace torvel::sim {

SimBus* BusConnection::Bus(std::string* error) {
  std::lock_guard lock(mutex_);
  if (bus_) return bus_.get();
  std::string reason;
  bus_ = SimBus::Open(directory_, *clock_, &reason);
  if (!bus_) {
    // Every enumeration asks again; the reason is traced when it first appears or changes.
    if (reason != tracedReason_) Trace("simulated bus unusable: %s\n", reason.c_str());
    tracedReason_ = reason;
    if (error) *error = reason;
  }
  return bus_.get();
}

std::optional<CardView> BusConnection::PresentCard(int card, std::string* error) {
  SimBus* bus = Bus(error);
  if (!bus) return std::nullopt;
  for (CardView& view : bus->Cards()) {
    if (view.number == card) return std::move(view);
  }
  if (error) *error = "device not present";
  return std::nullopt;
}

std::vector<CardView> BusConnection::PresentCards() {
  SimBus* bus = Bus(nullptr);
  return bus ? bus->Cards() : std::vector<CardView>{};
}

}  // namespace torvel::sim
