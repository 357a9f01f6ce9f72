// SPDX-License-Identifier: LGPL-2.1-or-later
// The device database seam on the simulated bus: each present card shows up as a real machine lists
// a capture card (audio, HID and camera functions), behind a host controller that is no camera. A
// bricked card is a bare Cypress USB device: no audio, HID or camera function.
#include <cstdio>

#include "sim/backends/sim_backends.h"
#include "sim/bus/card_path.h"

namespace torvel::sim {
namespace {

std::string CardPath(const CardView& card, const char* function) { return SimCardPath(card.number) + "/" + function; }

std::string SerialOrPort(const CardView& card) { return card.serial.empty() ? card.port : card.serial; }

// The instance id of one function of a composite device: USB\VID_vvvv&PID_pppp&MI_ii\<serial>.
std::string FunctionInstanceId(const CardView& card, int function) {
  char prefix[48];
  std::snprintf(prefix, sizeof(prefix), "USB\\VID_%04X&PID_%04X&MI_%02d\\", card.ids.vendorId, card.ids.productId,
                function);
  return prefix + SerialOrPort(card);
}

class SimDeviceDatabase : public DeviceDatabase {
 public:
  explicit SimDeviceDatabase(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  std::vector<PresentDevice> PresentDevices() override {
    if (!bus_->Wire()) return {};
    std::vector<PresentDevice> devices;
    devices.push_back({"USB", "Universal Serial Bus controllers", "USB\\ROOT_HUB30\\1", "sim:usb/roothub"});
    for (const CardView& card : bus_->PresentCards()) {
      if (card.mode != "normal") {
        devices.push_back({"USB", "Universal Serial Bus controllers", card.instanceId, CardPath(card, "usb")});
        continue;
      }
      devices.push_back(
          {"MEDIA", "Sound, video and game controllers", FunctionInstanceId(card, 2), CardPath(card, "audio")});
      devices.push_back({"HIDClass", "Human Interface Devices", FunctionInstanceId(card, 4), CardPath(card, "hid0")});
      devices.push_back({"Camera", "Cameras", card.instanceId, CardPath(card, "video")});
    }
    return devices;
  }

  std::vector<UsbDeviceInterface> UsbDeviceInterfaces() override {
    std::vector<UsbDeviceInterface> interfaces;
    for (const CardView& card : bus_->PresentCards()) {
      char prefix[40];
      std::snprintf(prefix, sizeof(prefix), "sim:usb#vid_%04x&pid_%04x#", card.busIds.vendorId, card.busIds.productId);
      interfaces.push_back({prefix + SerialOrPort(card), card.instanceId});
    }
    return interfaces;
  }

 private:
  std::shared_ptr<BusConnection> bus_;
};

}  // namespace

std::unique_ptr<DeviceDatabase> CreateSimDeviceDatabase(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimDeviceDatabase>(std::move(bus));
}

}  // namespace torvel::sim
