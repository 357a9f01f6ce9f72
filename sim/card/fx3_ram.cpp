// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/fx3_ram.h"

namespace torvel::sim {
namespace {

// Keeps RAM contents in 1024-byte pages made on first write, for three separate address regions.
// Writes and reads check the whole range against one region before touching a byte, and a flag per
// byte tells a written zero from one never written.
struct Region {
  std::uint32_t start;
  std::uint32_t size;
};

constexpr Region kRegions[] = {
    {0x00000000, 16u << 10},   // instruction TCM
    {0x10000000, 8u << 10},    // data TCM
    {0x40000000, 512u << 10},  // system RAM
};

}  // namespace

bool Fx3Ram::InRam(std::uint32_t address, std::size_t length) {
  for (const Region& region : kRegions) {
    // Comparing offsets avoids an end address that could wrap. At 0x3FFE, 2 bytes fit the first
    // region and 3 do not.
    if (address >= region.start && address - region.start < region.size &&
        length <= region.size - (address - region.start)) {
      return true;
    }
  }
  return false;
}

bool Fx3Ram::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (!InRam(address, data.size())) return false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::uint32_t at = address + static_cast<std::uint32_t>(i);
    Page& page = pages_[at / kPageSize];
    page.bytes[at % kPageSize] = data[i];
    page.loaded.set(at % kPageSize);
  }
  return true;
}

bool Fx3Ram::Read(std::uint32_t address, std::span<std::uint8_t> data) const {
  if (!InRam(address, data.size())) return false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::uint32_t at = address + static_cast<std::uint32_t>(i);
    // Looks the page up without creating it, so reading does not grow the map.
    auto page = pages_.find(at / kPageSize);
    data[i] = page == pages_.end() ? 0 : page->second.bytes[at % kPageSize];
  }
  return true;
}

bool Fx3Ram::Loaded(std::uint32_t address) const {
  auto page = pages_.find(address / kPageSize);
  // Needs no region check, since Write makes no page outside the regions.
  return page != pages_.end() && page->second.loaded.test(address % kPageSize);
}

}  // namespace torvel::sim
