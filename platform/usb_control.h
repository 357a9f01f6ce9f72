// SPDX-License-Identifier: LGPL-2.1-or-later
// USB control seam: the vendor control requests of a Cypress FX3 controller running its boot loader
// or flash programmer, for recovering cards whose firmware is broken.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/product_ids.h"

namespace torvel {

// bmRequestType of a vendor request to the device: direction bit | type vendor | recipient device.
inline constexpr std::uint8_t kVendorOut = 0x40;  // host to device
inline constexpr std::uint8_t kVendorIn = 0xC0;   // device to host

// One open USB device. Transfers are synchronous and never throw.
class UsbControlDevice {
 public:
  virtual ~UsbControlDevice() = default;

  virtual std::uint16_t VendorId() const = 0;
  virtual std::uint16_t ProductId() const = 0;
  // The USB port path ("1-2.3", as sysfs names the device); empty when it cannot be read. A card
  // keeps it from boot loader to running firmware, so it names the card across the two.
  virtual std::string PortPath() const = 0;

  // A control transfer on endpoint 0. For kVendorOut requests `data` is sent; for kVendorIn requests
  // up to data.size() bytes are received into it. Returns the number of bytes transferred, or -1
  // with the reason in LastError() (stall, timeout, device gone).
  virtual int ControlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                              std::span<std::uint8_t> data, std::chrono::milliseconds timeout) = 0;

  virtual std::string LastError() const = 0;
};

class UsbControl {
 public:
  virtual ~UsbControl() = default;

  // The present devices whose vendor and product id is one of `ids`, in the backend's order; 0 when
  // there are none or the bus cannot be read.
  virtual int CountDevices(std::span<const UsbIds> ids) = 0;

  // Opens the index-th of those devices (0-based); null with the reason in LastError() when there
  // is no such device or it cannot be opened.
  virtual std::unique_ptr<UsbControlDevice> Open(std::span<const UsbIds> ids, int index) = 0;

  virtual std::string LastError() const = 0;
};

}  // namespace torvel
