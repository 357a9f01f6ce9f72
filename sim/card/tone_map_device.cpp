// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/tone_map_device.h"

namespace torvel::sim {
namespace {

// Collects a tone-map table block by block and decodes it only on request. Writes store the raw
// bytes in the card's toneMapStream at the place their header names, so blocks may come in any
// order or be sent again. DecodeToneMap then sums the stored differences into entries.
constexpr std::size_t kBlocks = 32;
constexpr std::size_t kBlockSize = 32;
constexpr std::size_t kEntries = kBlocks * kBlockSize;

std::optional<std::size_t> BlockOfHeader(std::uint8_t header) {
  if (header <= 3) return 0;
  if (header % 8 != 3) return std::nullopt;
  return static_cast<std::size_t>((header - 3) / 8);  // 0x0B → 1 … 0xFB → 31
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadToneMapDevice(const CardState&, std::uint8_t) { return std::nullopt; }

Status WriteToneMapDevice(CardState& card, std::uint8_t reg, std::span<const std::uint8_t> data) {
  std::optional<std::size_t> block = BlockOfHeader(reg);
  // Checked before the card is touched, so a refused block changes nothing.
  if (!block || data.size() != kBlockSize) {
    return Status::Failure(StatusKind::InvalidInput, "tone-map block refused (header " + std::to_string(reg) + ", " +
                                                         std::to_string(data.size()) + " bytes)");
  }
  // Blocks not yet received read as 0xFF so a partial upload does not look like a table.
  if (card.toneMapStream.size() != kEntries) card.toneMapStream.assign(kEntries, 0xFF);
  // Headers 0 to 3 are themselves the high bits of entry 0.
  if (*block == 0) card.toneMapHighBits = reg;
  std::copy(data.begin(), data.end(), card.toneMapStream.begin() + static_cast<std::ptrdiff_t>(*block * kBlockSize));
  return {};
}

std::vector<std::int16_t> DecodeToneMap(const CardState& card) {
  // The stream gets its full size with the first accepted block, so any other size means nothing
  // was uploaded.
  if (card.toneMapStream.size() != kEntries) return {};
  const std::vector<std::uint8_t>& stream = card.toneMapStream;
  std::vector<std::int16_t> table(kEntries);
  // With high bits 1 and stream bytes 0x20, 0xFF, entry 0 is 0x120 = 288, entry 1 is 287 and entry
  // 2, which uses the same 0xFF again, is 286.
  table[0] = static_cast<std::int16_t>(card.toneMapHighBits << 8 | stream[0]);
  table[1] = static_cast<std::int16_t>(table[0] + static_cast<std::int8_t>(stream[1]));
  for (std::size_t k = 1; k + 1 < kEntries; ++k) {
    table[k + 1] = static_cast<std::int16_t>(table[k] + static_cast<std::int8_t>(stream[k]));
  }
  return table;
}

}  // namespace torvel::sim
