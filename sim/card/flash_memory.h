// SPDX-License-Identifier: LGPL-2.1-or-later
// A card's 16 MiB NOR flash, kept in card<N>/flash.bin (the byte at offset A is flash address A).
//
// NOR rules: an erase sets a whole 64 KiB sector to 0xFF; programming ANDs the bytes into place, so
// bits only ever go from 1 to 0 and writing over data that was not erased corrupts it. Every call
// opens the file and reads or writes only the bytes it touches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "sim/bus/bus_directory.h"  // FlashPath

namespace torvel::sim {

inline constexpr std::uint32_t kFlashSectorSize = 64u << 10;  // the erase unit
inline constexpr std::uint32_t kFlashPageSize = 256;          // the program unit

class FlashMemory {
 public:
  explicit FlashMemory(std::string path) : path_(std::move(path)) {}

  // Sets sector `sector` (0-255) to 0xFF. Fails when the sector leaves the flash (InvalidInput) or
  // the image cannot be written.
  Status EraseSector(std::uint32_t sector);

  // ANDs `data` into the flash from `address` on. Fails when the range leaves the flash
  // (InvalidInput) or the image cannot be read or written.
  Status Program(std::uint32_t address, std::span<const std::uint8_t> data);

  // `length` bytes from `address` into `bytes`; fails, `bytes` unchanged, when the range leaves the
  // flash (InvalidInput) or the image cannot be read.
  Status Read(std::uint32_t address, std::size_t length, std::vector<std::uint8_t>& bytes) const;

 private:
  std::string path_;
};

}  // namespace torvel::sim
