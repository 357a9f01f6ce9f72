// SPDX-License-Identifier: LGPL-2.1-or-later
// SHA-256 of bytes in memory, for naming exactly what was sent to a card in its history.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace torvel {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace torvel
