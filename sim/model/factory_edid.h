// SPDX-License-Identifier: LGPL-2.1-or-later
// The EDID memories a new card of each model carries: at which I2C addresses, for which video
// input, and the factory EDID each holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "base/product_ids.h"

namespace torvel::sim {

inline constexpr std::size_t kEdidMemorySize = 256;

enum class VideoInput { Hdmi, Vga, Dvi, DisplayPort };

struct EdidSlot {
  std::uint8_t address;
  VideoInput input;
};

// The EDID memories a card of this model carries, by address.
std::vector<EdidSlot> EdidSlotsOf(UsbIds model);

// The EDID a memory holds when the card is new: a 128-byte base block (manufacturer "TVL", the
// model's product id as product code, 1920x1080@60 preferred, name "Torvel Sim") and, for digital
// inputs, a CEA-861 extension block; unused bytes 0xFF. Every block's checksum is right.
std::vector<std::uint8_t> FactoryEdid(UsbIds model, VideoInput input);

// Every memory of a new card of this model, filled with its factory EDID.
std::map<std::uint8_t, std::vector<std::uint8_t>> FactoryEdidMemories(UsbIds model);

}  // namespace torvel::sim
