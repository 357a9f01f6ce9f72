#include "sim/card/card_mode.h"

#include "sim/card/flash_memory.h"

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

UsbIds BusIds(const CardState& card) {
  if (card.mode == RunMode::Normal) return card.ids;
  return UsbIds{kCypressVendorId, RowOf(card.mode).cypressProductId};
}

std::string_view CypressProductString(RunMode mode) { return RowOf(mode).product; }

int HidInterfacesOnBus(const CardState& card) { return card.mode == RunMode::Normal ? card.hidInterfaces : 0; }

RunMode PowerOnMode(const CardState& card, const std::string& flashPath) {
  if (card.factoryImage) return RunMode::Normal;
  std::optional<std::vector<std::uint8_t>> start = FlashMemory(flashPath).Read(0, 2, nullptr);
  bool image = start && (*start)[0] == 'C' && (*start)[1] == 'Y';
  return image ? RunMode::Normal : RunMode::BootLoader;
}

bool NoteFlashChange(CardState& card, std::uint32_t address, std::size_t length) {
  if (!card.factoryImage || length == 0 || address >= kFlashSectorSize) return false;
  card.factoryImage = false;
  return true;
}

}  // namespace torvel::sim
