// SPDX-License-Identifier: LGPL-2.1-or-later
// An EDID file judged as `torvelctl edid write` judges it before anything is sent: a readable file,
// the .BIN file check, every block the card will carry present in the file (a base block and the
// extension it announces; bytes after the 256th are not sent), then the checksum of each block.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torvel::panel {

struct EdidFile {
  // Why the file cannot be written at all ("no such file: …", "not an EDID file …"); empty when it can.
  std::string problem;
  std::array<std::uint8_t, 256> bytes{};
  // One line for each block whose checksum is wrong: "base block: checksum 0x12, expected 0x34",
  // "extension 1: …". Empty when every block sums to 0.
  std::vector<std::string> wrongChecksums;
};

EdidFile ReadEdidFile(const std::string& path);

// The bytes with the checksum byte of each block set so that the block sums to 0.
std::array<std::uint8_t, 256> WithRepairedChecksums(const std::array<std::uint8_t, 256>& bytes);

}  // namespace torvel::panel
