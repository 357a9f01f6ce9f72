// SPDX-License-Identifier: LGPL-2.1-or-later
// HID seam: the vendor HID interface of a card, as the bridge and the flash download use it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace torvel {

// One HID interface found by enumeration.
struct HidInterfaceInfo {
  std::string path;  // opaque; handed back to Hid::Open
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  int interfaceNumber = -1;    // -1 when unknown
  std::wstring productString;  // empty when the interface has none
  std::wstring manufacturerString;
  std::wstring serialNumber;
  std::string portPath;  // USB port path of the card ("1-2.3"); empty when unknown
};

// An open HID interface. Every request is synchronous; a failed request returns false and leaves the
// reason (the OS error text, or the device's refusal) in LastError(). Requests never throw.
class HidDevice {
 public:
  virtual ~HidDevice() = default;

  // Sends an output report as a SET_REPORT class request; report[0] is the report id.
  virtual bool SetOutputReport(std::span<const std::uint8_t> report) = 0;

  // Fetches an input report as a GET_REPORT class request. buffer[0] carries the report id on entry;
  // on return the buffer holds what the device sent, up to buffer.size() bytes.
  virtual bool GetInputReport(std::span<std::uint8_t> buffer) = 0;

  // Sends a feature report (SET_REPORT, feature type); report[0] is the report id.
  virtual bool SetFeatureReport(std::span<const std::uint8_t> report) = 0;

  // The interface's product and manufacturer strings. False when the device has none or cannot say.
  virtual bool GetProductString(std::wstring& text) = 0;
  virtual bool GetManufacturerString(std::wstring& text) = 0;

  // Text of the last failure on this interface; empty before the first failure.
  virtual std::string LastError() const = 0;
};

class Hid {
 public:
  virtual ~Hid() = default;

  // Interfaces of the given ids in the backend's enumeration order; 0 matches any id. Empty when
  // there are none or the bus cannot be read (never an error).
  virtual std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;

  // Opens an interface by its enumeration path; null when it is gone or access is refused, with the
  // reason in LastError().
  virtual std::unique_ptr<HidDevice> Open(const std::string& path) = 0;

  // Text of the last failed Open.
  virtual std::string LastError() const = 0;
};

}  // namespace torvel
