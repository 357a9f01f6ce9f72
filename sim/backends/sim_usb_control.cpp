// SPDX-License-Identifier: LGPL-2.1-or-later
// The USB control seam on the simulated bus: the present cards whose current ids are asked for, in
// bus order; a device forwards its control transfers to the card. A handle is bound to the card's
// connection: once the card has left the bus (reset, boot, unplug) it reaches nothing any more.
#include <algorithm>

#include "sim/backends/sim_backends.h"

namespace torvel::sim {
namespace {

bool Listed(std::span<const UsbIds> ids, UsbIds busIds) {
  return std::any_of(ids.begin(), ids.end(), [&](const UsbIds& id) {
    return id.vendorId == busIds.vendorId && id.productId == busIds.productId;
  });
}

class SimUsbControlDevice : public UsbControlDevice {
 public:
  SimUsbControlDevice(std::shared_ptr<BusConnection> bus, const CardView& card)
      : bus_(std::move(bus)), card_(card.number), port_(card.port), ids_(card.busIds), connection_(card.connection) {}

  std::uint16_t VendorId() const override { return ids_.vendorId; }
  std::uint16_t ProductId() const override { return ids_.productId; }
  std::string PortPath() const override { return port_; }

  int ControlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                      std::span<std::uint8_t> data, std::chrono::milliseconds timeout) override {
    lastError_.clear();
    Status why;
    SimWire* wire = bus_->Wire(&why);
    if (!wire) {
      lastError_ = why.reason();
      return -1;
    }
    if (data.size() > 0xFFFF) {
      lastError_ = "control transfer of " + std::to_string(data.size()) + " bytes: wLength holds at most 65535";
      return -1;
    }
    ControlResult answer =
        wire->ControlTransfer(card_, ControlSetup{requestType, request, value, index}, data, connection_);
    int done = answer.transferred;
    lastError_ = answer.status.reason();
    if (done == kControlNoAnswer) {
      bus_->clock().Sleep(std::max(timeout, std::chrono::milliseconds(0)));
      lastError_ = "timeout: " + lastError_;
    }
    if (done < 0 && lastError_.empty()) lastError_ = "request refused";
    return done < 0 ? -1 : done;
  }

  std::string LastError() const override { return lastError_; }

 private:
  std::shared_ptr<BusConnection> bus_;
  int card_;
  std::string port_;
  UsbIds ids_;
  std::uint64_t connection_;
  std::string lastError_;
};

class SimUsbControl : public UsbControl {
 public:
  explicit SimUsbControl(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  int CountDevices(std::span<const UsbIds> ids) override {
    if (!Present()) return 0;
    return static_cast<int>(Matching(ids).size());
  }

  std::unique_ptr<UsbControlDevice> Open(std::span<const UsbIds> ids, int index) override {
    if (!Present()) return nullptr;
    std::vector<CardView> found = Matching(ids);
    if (index < 0 || index >= static_cast<int>(found.size())) {
      lastError_ =
          "no USB device " + std::to_string(index) + " with those ids (" + std::to_string(found.size()) + " present)";
      return nullptr;
    }
    return std::make_unique<SimUsbControlDevice>(bus_, found[static_cast<std::size_t>(index)]);
  }

  std::string LastError() const override { return lastError_; }

 private:
  // Whether the directory holds a usable bus; the reason in LastError when not, else none.
  bool Present() {
    Status why;
    bool present = bus_->Wire(&why) != nullptr;
    lastError_ = why.reason();
    return present;
  }

  std::vector<CardView> Matching(std::span<const UsbIds> ids) {
    std::vector<CardView> found;
    for (CardView& card : bus_->PresentCards()) {
      if (Listed(ids, card.busIds)) found.push_back(std::move(card));
    }
    return found;
  }

  std::shared_ptr<BusConnection> bus_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<UsbControl> CreateSimUsbControl(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimUsbControl>(std::move(bus));
}

}  // namespace torvel::sim
