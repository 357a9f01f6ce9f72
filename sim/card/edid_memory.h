// SPDX-License-Identifier: LGPL-2.1-or-later
// The EDID memories behind the bridge: one 256-byte memory per video input, each at the I2C address
// the card's model gives that input. The register byte of a transfer is the byte offset in the
// memory; a read of n bytes at offset r returns bytes r … r+n−1, a write stores its bytes from r on
// (both wrap at 256). Only the model's addresses answer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "sim/bus/bus_state.h"
#include "sim/model/factory_edid.h"

namespace torvel::sim {

// Whether a memory answers at `address` on this card (it has one there, not switched off by a fault).
bool EdidMemoryAnswers(const CardState& card, std::uint8_t address);

// The memory's bytes from offset `reg` on, wrapping; nullopt when that chunk is refused.
std::optional<std::vector<std::uint8_t>> ReadEdidChunk(const CardState& card, std::uint8_t address, std::uint8_t reg);

// Stores `data` (at most 33 bytes, as one bridge write carries) from offset `reg` on; fails with the
// reason when there is no memory at `address` (NotFound) or the chunk is refused.
Status WriteEdidChunk(CardState& card, std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> data);

}  // namespace torvel::sim
