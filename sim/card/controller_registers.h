// SPDX-License-Identifier: LGPL-2.1-or-later
// The controller's register file at I2C address 0x55, as the card's firmware implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "sim/bus/bus_state.h"

namespace torvel::sim {

inline constexpr std::uint8_t kControllerAddress = 0x55;

// The whole block register `reg` reads as on this card; nullopt when the register is not readable
// (on this model). A read of n bytes returns the block cut or zero-padded to n.
std::optional<std::vector<std::uint8_t>> ReadControllerRegister(const CardState& card, std::uint8_t reg);

// Writes `data` to register `reg`: fails (InvalidInput) with the reason when the register is not
// writable or refuses the value; otherwise the value is kept and the register's action recorded.
Status WriteControllerRegister(CardState& card, std::uint8_t reg, std::span<const std::uint8_t> data);

}  // namespace torvel::sim
