// SPDX-License-Identifier: LGPL-2.1-or-later
// Hex text helpers shared by the wire log, the command line and the traces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvel {

// "0a 37 ff": two lower-case digits a byte, single spaces between.
std::string HexBytes(std::span<const std::uint8_t> bytes);

// "0x1f": one byte as messages name addresses and registers.
std::string HexByteName(std::uint8_t value);

// "0x00A0": a number in upper-case hex with at least `digits` digits, as messages name pages,
// addresses and offsets.
std::string HexNumber(std::uint32_t value, int digits);

// Parses "1f", "0x1f" or "0X1F" as an unsigned 32-bit number; nullopt for anything else.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text);

// Parses space-separated hex bytes ("0a 37 ff") as written by HexBytes.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);

// Little-endian fields of the wire formats.
inline std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
inline void WriteLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace torvel
