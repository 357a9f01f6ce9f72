// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/backends/bus_connection.h"

#include "base/trace.h"

namespace torvel::sim {

// Opens the simulated bus on demand and answers card lookups from it. A successful open is kept
// for good, while a failed one is tried again on the next call, so a bus created later is picked
// up.
SimWire* BusConnection::Wire(Status* why) {
  std::lock_guard lock(mutex_);
  if (wire_) return wire_.get();
  Status status;
  wire_ = SimWire::Open(directory_, *clock_, &status);
  if (!wire_) {
    // Every enumeration asks again; the reason is traced when it first appears or changes.
    if (status.reason() != tracedReason_) Trace("simulated bus unusable: %s\n", status.reason().c_str());
    tracedReason_ = status.reason();
    if (why) *why = status;
  }
  // Callers use this pointer after the lock is released; it stays valid because wire_ is never
  // reset once set.
  return wire_.get();
}

std::optional<CardView> BusConnection::PresentCard(int card, Status* why) {
  SimWire* wire = Wire(why);
  if (!wire) return std::nullopt;
  for (CardView& view : wire->Cards()) {
    if (view.number == card) return std::move(view);
  }
  if (why) *why = Status::Failure(StatusKind::NotFound, "device not present");
  return std::nullopt;
}

std::vector<CardView> BusConnection::PresentCards() {
  SimWire* wire = Wire();
  return wire ? wire->Cards() : std::vector<CardView>{};
}

}  // namespace torvel::sim
