// The USB hotplug seam on the simulated bus: the bus's journal, read from where it stood when the
// monitor started.
#include "sim/sim_backends.h"

namespace torvel::sim {
namespace {

class SimHotplug : public UsbHotplug {
 public:
  explicit SimHotplug(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {
    if (SimBus* simBus = bus_->Bus(nullptr)) {
      std::vector<BusEvent> events = simBus->EventsAfter(0);
      if (!events.empty()) lastSeen_ = events.back().sequence;
    }
  }

  int Fd() const override { return -1; }

  std::vector<UsbEvent> ReadEvents() override {
    std::vector<UsbEvent> events;
    SimBus* bus = bus_->Bus(nullptr);
    if (!bus) return events;
    for (const BusEvent& event : bus->EventsAfter(lastSeen_)) {
      events.push_back(UsbEvent{event.arrival ? UsbEventKind::Arrival : UsbEventKind::Removal, event.ids.vendorId,
                                event.ids.productId, "sim:card" + std::to_string(event.card)});
      lastSeen_ = event.sequence;
    }
    return events;
  }

  std::string LastError() const override { return {}; }

 private:
  std::shared_ptr<BusConnection> bus_;
  std::uint64_t lastSeen_ = 0;
};

}  // namespace

std::unique_ptr<UsbHotplug> CreateSimHotplug(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimHotplug>(std::move(bus));
}

}  // namespace torvel::sim
