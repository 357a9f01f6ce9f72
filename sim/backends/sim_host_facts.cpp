// SPDX-License-Identifier: LGPL-2.1-or-later
// Host facts on the simulated bus: a card that runs its firmware has its video, audio and HID
// interfaces bound to the drivers a Linux machine binds them to, its nodes (HID, and USB while it
// waits in its boot loader) are open to everybody, and no rule is needed. The runtime directory is
// the session's own, which the process services use beside the simulator too.
#include <cstdlib>

#include "sim/backends/sim_backends.h"
#include "sim/bus/card_path.h"

namespace torvel::sim {
namespace {

constexpr std::uint8_t kAudioClass = 0x01, kHidClass = 0x03, kVideoClass = 0x0e, kVendorClass = 0xff;
constexpr int kFirstHidInterface = 4;  // after video control, streaming and audio control, streaming

class SimHostFacts final : public HostFacts {
 public:
  explicit SimHostFacts(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  Status AccessOf(const std::string& node) override {
    for (const CardView& card : bus_->PresentCards()) {
      if (node.starts_with(SimCardPath(card.number) + "/")) return Status::Ok();
    }
    return Status::Failure(node + ": no such device on the simulated bus");
  }

  std::vector<UsbInterfaceBinding> InterfacesOf(const std::string& port) override {
    for (const CardView& card : bus_->PresentCards()) {
      if (card.port == port) return InterfacesOfCard(card);
    }
    return {};
  }

  // A card enumerates with Cypress's ids while bricked; its USB node is named after it.
  std::vector<UsbDeviceNode> UsbDeviceNodes(UsbIds ids) override {
    std::vector<UsbDeviceNode> nodes;
    for (const CardView& card : bus_->PresentCards()) {
      if (card.busIds == ids) nodes.push_back({card.port, SimCardPath(card.number) + "/usb"});
    }
    return nodes;
  }

  std::string InstalledRule(std::string_view /*fileName*/) override {
    return "not needed: simulated cards in " + bus_->directory();
  }

  std::optional<std::string> RuntimeDirectory() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return std::nullopt;
    return std::string(runtime);
  }

 private:
  // A bricked card is a bare FX3 device: one vendor interface that no kernel driver takes.
  static std::vector<UsbInterfaceBinding> InterfacesOfCard(const CardView& card) {
    std::string prefix = card.port + ":1.";
    if (card.mode != "normal") return {{prefix + "0", kVendorClass, ""}};
    std::vector<UsbInterfaceBinding> interfaces = {{prefix + "0", kVideoClass, "uvcvideo"},
                                                   {prefix + "1", kVideoClass, "uvcvideo"},
                                                   {prefix + "2", kAudioClass, "snd-usb-audio"},
                                                   {prefix + "3", kAudioClass, "snd-usb-audio"}};
    for (int i = 0; i < card.hidInterfaces; ++i) {
      interfaces.push_back({prefix + std::to_string(kFirstHidInterface + i), kHidClass, "usbhid"});
    }
    return interfaces;
  }

  std::shared_ptr<BusConnection> bus_;
};

}  // namespace

std::unique_ptr<HostFacts> CreateSimHostFacts(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimHostFacts>(std::move(bus));
}

}  // namespace torvel::sim
