// SPDX-License-Identifier: LGPL-2.1-or-later
// Per-model data of the simulated cards: USB strings, version block values, optional blocks.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/product_ids.h"

namespace torvel::sim {

struct CardModel {
  std::string_view product = "USB 3.0 Capture";
  std::string_view manufacturer = "Torvel Devices";
  // Version block (register 0x02).
  int firmwareYear = 2026;
  std::uint8_t firmwareMonth = 11;
  std::uint8_t firmwareDay = 20;
  std::uint8_t fpgaVersion = 0x21;
  bool versionMarkers = true;  // bytes 4-5 hold AA 55; firmware older than the markers leaves them 0
  std::uint8_t displayPortFirst = 7;
  std::uint8_t displayPortLast = 3;
  std::uint8_t machXo3Version = 0x12;  // register 0x0D
  bool extendedStatus = false;         // register 0x09 readable
};

// The model data of a card with these ids; unknown ids get the defaults.
CardModel DescribeModel(UsbIds ids);

}  // namespace torvel::sim
