// SPDX-License-Identifier: LGPL-2.1-or-later
// The tone-map device at I2C address 0x5D: it takes the 1024-entry table as 32 blocks of 32 bytes,
// the register byte of each write naming the block, and rebuilds the table from them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "sim/bus/bus_state.h"

namespace torvel::sim {

inline constexpr std::uint8_t kToneMapAddress = 0x5D;

// Write-only: nothing to read.
std::optional<std::vector<std::uint8_t>> ReadToneMapDevice(const CardState& card, std::uint8_t reg);

// Takes one block: header 0-3 is block 0 (the header carries bits 8-9 of the first entry), header
// 8b + 3 is block b (1-31). Any other header, or a block that is not 32 bytes, is refused.
Status WriteToneMapDevice(CardState& card, std::uint8_t reg, std::span<const std::uint8_t> data);

// The table the device holds: entry 0 from the high bits and the first byte, then each entry the
// previous one plus a signed 8-bit difference from the stream. The stream carries the differences
// from entry 2 on (byte k is entry k+1 − entry k), so the first step is taken to equal the second.
// Empty before the first block; blocks never received count as 0xFF bytes.
std::vector<std::int16_t> DecodeToneMap(const CardState& card);

}  // namespace torvel::sim
