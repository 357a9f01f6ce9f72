// SPDX-License-Identifier: LGPL-2.1-or-later
// The tone-map table as the tone-map device at I2C 0x5D takes it: 32 blocks of 32 bytes, each sent
// as one bridge write with the block's header byte in the register position.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace torvel {

inline constexpr int kToneMapBlocks = 32;
inline constexpr int kToneMapBlockSize = 32;

struct ToneMapBlock {
  std::uint8_t header = 0;  // block 0: bits 8–9 of t[0]; block b ≥ 1: 8b + 3
  std::array<std::uint8_t, kToneMapBlockSize> data{};
};

// Data byte j of block b is the 8-bit difference t[32b+j+1] − t[32b+j]; block 0 carries the low byte
// of t[0] in place of its first difference. The difference past the end of the table is sent as 0.
std::array<ToneMapBlock, kToneMapBlocks> EncodeToneMap(std::span<const std::int16_t, 1024> table);

}  // namespace torvel
