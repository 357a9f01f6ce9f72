// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/bridge/tone_map.h"

#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/my_uvc_control.h"

namespace torvel {

std::array<ToneMapBlock, kToneMapBlocks> EncodeToneMap(std::span<const std::int16_t, 1024> table) {
  std::array<ToneMapBlock, kToneMapBlocks> blocks{};
  for (int b = 0; b < kToneMapBlocks; ++b) {
    ToneMapBlock& block = blocks[static_cast<std::size_t>(b)];
    block.header = b == 0 ? static_cast<std::uint8_t>((table[0] >> 8) & 0x03) : static_cast<std::uint8_t>(8 * b + 3);
    for (int j = 0; j < kToneMapBlockSize; ++j) {
      std::size_t at = static_cast<std::size_t>(kToneMapBlockSize * b + j);
      std::uint8_t next =
          at + 1 < table.size() ? static_cast<std::uint8_t>(table[at + 1]) : static_cast<std::uint8_t>(table[at]);
      block.data[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(next - static_cast<std::uint8_t>(table[at]));
    }
  }
  blocks[0].data[0] = static_cast<std::uint8_t>(table[0]);
  return blocks;
}

// Each block is one bridge write (lock, re-open, trace, send) to the tone-map device; the first
// block that fails ends the upload.
int MyUVCControl::WriteToneMappingTable(std::span<const std::int16_t, kToneMapEntries> table) {
  for (const ToneMapBlock& block : EncodeToneMap(table)) {
    if (!WriteI2cData(block.data.data(), kToneMapBlockSize, kToneMapAddress, block.header)) return 0;
  }
  return 1;
}

}  // namespace torvel
