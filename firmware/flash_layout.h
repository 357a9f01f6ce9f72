// SPDX-License-Identifier: LGPL-2.1-or-later
// Where each kind of firmware lives in the card's 16 MiB serial flash, and what the flash protocol
// can address.
#pragma once

#include <cstdint>

namespace torvel::firmware {

inline constexpr std::uint32_t kSectorSize = 65536;  // the erase unit
inline constexpr std::uint32_t kPageSize = 256;      // the write unit
inline constexpr std::uint32_t kFlashSize = 16 * 1024 * 1024;

// Start addresses of the flash areas.
inline constexpr std::uint32_t kImageAreaStart = 0x000000;        // FX3 firmware image (.IMG)
inline constexpr std::uint32_t kBitstreamAreaStart = 0x040000;    // FPGA bitstream (.BIT)
inline constexpr std::uint32_t kDisplayPortAreaStart = 0x100000;  // DisplayPort converter firmware (.BIN)

// The first address past an area: the next area's start, or the end of the flash.
constexpr std::uint32_t AreaEnd(std::uint32_t start) {
  if (start < kBitstreamAreaStart) return kBitstreamAreaStart;
  if (start < kDisplayPortAreaStart) return kDisplayPortAreaStart;
  return kFlashSize;
}

}  // namespace torvel::firmware
