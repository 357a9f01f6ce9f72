// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/edid_memory.h"

#include "base/hex.h"

namespace torvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Serves reads and writes of a card's EDID bytes, treating the memory as a ring so that a transfer
// may start at any offset and run past the end. Both look the memory up by its I2C address and ask
// the card's faults about the chunk before a byte is touched.
bool ChunkRefused(const CardState& card, std::uint8_t address, std::uint8_t reg) {
  return card.faults.refusedEdidChunks.contains({address, reg});
}

std::string ChunkName(std::uint8_t address, std::uint8_t reg) {
  return "offset " + HexByteName(reg) + " of the EDID memory at " + HexByteName(address);
}

}  // namespace

bool EdidMemoryAnswers(const CardState& card, std::uint8_t address) {
  return card.edid.contains(address) && !card.faults.absentEdidMemories.contains(address);
}

std::optional<std::vector<std::uint8_t>> ReadEdidChunk(const CardState& card, std::uint8_t address, std::uint8_t reg) {
  auto memory = card.edid.find(address);
  if (memory == card.edid.end() || ChunkRefused(card, address, reg)) return std::nullopt;
  // The result is the whole memory rotated: with `reg` 0xF0 it holds bytes 0xF0 to 0xFF, then 0x00
  // to 0xEF.
  Bytes bytes(memory->second.begin() + reg, memory->second.end());
  bytes.insert(bytes.end(), memory->second.begin(), memory->second.begin() + reg);
  return bytes;
}

Status WriteEdidChunk(CardState& card, std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> data) {
  auto memory = card.edid.find(address);
  if (memory == card.edid.end())
    return Status::Failure(StatusKind::NotFound, "no EDID memory at " + HexByteName(address));
  if (ChunkRefused(card, address, reg)) return Status::Failure(ChunkName(address, reg) + " refused");
  // Four bytes written at 0xFE land at 0xFE, 0xFF, 0x00 and 0x01.
  for (std::size_t i = 0; i < data.size(); ++i) memory->second[(reg + i) % kEdidMemorySize] = data[i];
  return {};
}

}  // namespace torvel::sim
