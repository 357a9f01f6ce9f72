// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/model/run_modes.h"

#include "base/product_ids.h"

namespace torvel::sim {
namespace {

struct ModeRow {
  RunMode mode;
  std::string_view name;
  std::uint16_t cypressProductId;  // the product id under Cypress's vendor id; 0 for the card's own ids
  std::string_view product;        // the Cypress identity's product string
};

constexpr ModeRow kModes[] = {
    {RunMode::Normal, "normal", 0, ""},
    {RunMode::BootLoader, "bootloader", kFx3BootLoaderProductId, "FX3 Boot Loader"},
    {RunMode::FlashProgrammer, "programmer", kFx3FlashProgrammerProductId, "FX3 Flash Programmer"},
    {RunMode::NeedsReplug, "replug", ids::PID_CY80, "FX3"},
};

const ModeRow& RowOf(RunMode mode) { return kModes[static_cast<int>(mode)]; }

}  // namespace

std::string_view ModeName(RunMode mode) { return RowOf(mode).name; }

std::optional<RunMode> ModeFromName(std::string_view name) {
  for (const ModeRow& row : kModes) {
    if (row.name == name) return row.mode;
  }
  return std::nullopt;
}

std::uint16_t CypressProductId(RunMode mode) { return RowOf(mode).cypressProductId; }

std::string_view CypressProductString(RunMode mode) { return RowOf(mode).product; }

}  // namespace torvel::sim
