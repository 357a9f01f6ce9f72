// SPDX-License-Identifier: LGPL-2.1-or-later
// The RAM of a card's FX3 controller as its boot loader sees it: the instruction TCM, the data TCM
// and the system RAM. Kept sparsely; bytes never written read as 0.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <span>

namespace torvel::sim {

class Fx3Ram {
 public:
  // Whether [address, address + length) lies inside one of the RAM regions.
  static bool InRam(std::uint32_t address, std::size_t length);

  // False (nothing written or read) when the range leaves the RAM.
  bool Write(std::uint32_t address, std::span<const std::uint8_t> data);
  bool Read(std::uint32_t address, std::span<std::uint8_t> data) const;

  // Whether the byte at `address` was written (holds loaded code or data).
  bool Loaded(std::uint32_t address) const;

  void Clear() { pages_.clear(); }

 private:
  static constexpr std::uint32_t kPageSize = 1024;
  struct Page {
    std::uint8_t bytes[kPageSize] = {};
    std::bitset<kPageSize> loaded;
  };
  std::map<std::uint32_t, Page> pages_;  // by page number (address / kPageSize)
};

}  // namespace torvel::sim
