// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/device_status.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/product_ids.h"
#include "control/bridge/register_map.h"
#include "control/cards/model_rules.h"

namespace torvel {
namespace {

using namespace ids;

std::optional<FirmwareVersion> ReadFirmware(MyUVCControl& control) {
  std::uint32_t word = 0;
  if (!control.GetFirmwareVer(word)) return std::nullopt;
  return FirmwareFromWord(word);
}

std::optional<std::string> ReadDisplayPortVersion(MyUVCControl& control) {
  std::array<std::uint8_t, kVersionBlockLength> block{};
  if (!control.ReadI2cData(block.data(), kControllerAddress, reg::kVersion, kVersionBlockLength)) return std::nullopt;
  return DisplayPortVersionText(block);
}

std::optional<int> ReadXo3Version(MyUVCControl& control) {
  std::uint8_t xo3 = 0;
  if (!control.GetFirmwareVerFpgaXO3(xo3)) return std::nullopt;
  return xo3;
}

std::optional<bool> ReadTransferMode(MyUVCControl& control) {
  bool isochronous = false;
  if (!control.GetTransferMode(isochronous)) return std::nullopt;
  return isochronous;
}

std::optional<std::string> ReadString(MyUVCControl& control, int (MyUVCControl::*read)(std::string&)) {
  std::string text;
  if (!(control.*read)(text)) return std::nullopt;
  return text;
}

// Stores what a read gave; a read that failed is named, with the reason the control object gives.
template <class Value>
void Keep(std::optional<Value> value, std::optional<Value>& field, const char* name, const MyUVCControl& control,
          DeviceStatus& status) {
  if (!value) status.failedReads.push_back({name, control.LastError()});
  field = std::move(value);
}

}  // namespace

FirmwareVersion FirmwareFromWord(std::uint32_t word) {
  // Formatted "%08X", byte 3 first: the FPGA version is the first digit pair, and day, month and
  // year offset are parsed back from the other pairs.
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", word);
  auto pair = [&](int at) { return static_cast<int>(std::strtol(std::string(text + at, 2).c_str(), nullptr, 16)); };
  return FirmwareVersion{.year = 2000 + pair(6), .month = pair(4), .day = pair(2), .fpga = std::string(text, 2)};
}

std::string DisplayPortVersionText(std::span<const std::uint8_t, kVersionBlockLength> block) {
  char text[16];
  std::snprintf(text, sizeof(text), "%03d.%03d.%03d", block[6], block[5], block[7]);
  return text;
}

bool UsesExtendedStatus(int vendorId, int productId) { return IsFourKFamily(vendorId, productId); }

SignalReading ReadSignal(MyUVCControl& control) {
  SignalFormat format;
  bool polled = UsesExtendedStatus(control.VendorId(), control.ProductId()) ? control.GetExtendedVideoStatus(format)
                                                                            : control.GetVideoFormatPollingRead(format);
  if (!polled) return {std::nullopt, control.LastError()};
  SignalStatus signal;
  signal.locked = format.locked;
  signal.hdcp = format.hdcp;
  signal.fractionalRate = format.fractionalRate;
  signal.frameRate = format.frameRate;
  signal.width = format.width;
  // The capture format decides whether the picture is interlaced; without a running capture the
  // card's own flag stands in for it.
  int interlaceFlags = 0;
  signal.interlaced = control.GetVideoInterlaceFlags(interlaceFlags) ? interlaceFlags != 0 : format.interlaced;
  signal.height = signal.interlaced ? format.height * 2 : format.height;
  return {signal, {}};
}

SignalStatus RefreshSignal(MyUVCControl& control) { return ReadSignal(control).signal.value_or(SignalStatus{}); }

DeviceStatus ReadDeviceStatus(MyUVCControl& control) {
  DeviceStatus status;
  // A card may have no strings at all: an absent one is unknown, not a failed read.
  status.manufacturer = ReadString(control, &MyUVCControl::GetHidManufacturerString);
  status.deviceName = ReadString(control, &MyUVCControl::GetHidProductString);
  Keep(ReadFirmware(control), status.firmware, "firmware version", control, status);
  Keep(ReadDisplayPortVersion(control), status.displayPortVersion, "DisplayPort version", control, status);
  status.carriesXo3 = CarriesXo3(control.VendorId(), control.ProductId());
  if (status.carriesXo3) Keep(ReadXo3Version(control), status.xo3Version, "XO3 version", control, status);
  Keep(ReadTransferMode(control), status.isochronous, "transfer mode", control, status);
  status.vendorId = static_cast<std::uint16_t>(control.VendorId());
  status.productId = static_cast<std::uint16_t>(control.ProductId());
  Keep(ReadSignal(control).signal, status.signal, "signal status", control, status);
  return status;
}

}  // namespace torvel
