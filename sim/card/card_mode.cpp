// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/card_mode.h"

#include "sim/card/flash_memory.h"

namespace torvel::sim {

// Works out from a card's run mode, factory flag and flash contents what it shows on the bus and
// what it starts at power-on.
UsbIds BusIds(const CardState& card) {
  if (card.mode == RunMode::Normal) return card.ids;
  return UsbIds{kCypressVendorId, CypressProductId(card.mode)};
}

int HidInterfacesOnBus(const CardState& card) { return card.mode == RunMode::Normal ? card.hidInterfaces : 0; }

RunMode PowerOnMode(const CardState& card, const std::string& flashPath) {
  if (card.factoryImage) return RunMode::Normal;
  std::vector<std::uint8_t> start;
  // A failed read counts as no image, so the card comes up in the boot loader.
  bool image = FlashMemory(flashPath).Read(0, 2, start).ok() && start[0] == 'C' && start[1] == 'Y';
  return image ? RunMode::Normal : RunMode::BootLoader;
}

bool NoteFlashChange(CardState& card, std::uint32_t address, std::size_t length) {
  // Only the start address matters, as the range runs upwards: one starting at kFlashSectorSize
  // cannot touch sector 0.
  if (length == 0 || address >= kFlashSectorSize) return false;
  if (!card.factoryImage && !card.versionBlock) return false;
  card.factoryImage = false;
  card.versionBlock.reset();
  return true;
}

}  // namespace torvel::sim
