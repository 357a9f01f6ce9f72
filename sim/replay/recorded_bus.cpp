// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/replay/recorded_bus.h"

#include <array>
#include <optional>

#include "sim/model/run_modes.h"

namespace torvel::sim {
namespace {

inline constexpr std::uint16_t kCypressVendorId = 0x04B4;

// The mode a card met first on USB control with `ids` runs in; nullopt when they are not Cypress's.
std::optional<BrickMode> ModeOf(UsbIds ids) {
  static constexpr std::array<std::pair<RunMode, BrickMode>, 3> kModes = {
      {{RunMode::BootLoader, BrickMode::BootLoader},
       {RunMode::FlashProgrammer, BrickMode::FlashProgrammer},
       {RunMode::NeedsReplug, BrickMode::NeedsReplug}}};
  if (ids.vendorId != kCypressVendorId) return std::nullopt;
  for (const auto& [run, brick] : kModes) {
    if (CypressProductId(run) == ids.productId) return brick;
  }
  return std::nullopt;
}

}  // namespace

RecordedBus BusOfRecording(const recording::Recording& recording, UsbIds defaultModel) {
  RecordedBus bus;
  bus.init.model = defaultModel;
  for (const recording::RecordedCard& card : recording.cards) {
    std::optional<BrickMode> mode = card.firstSeenOnUsb ? ModeOf(*card.firstSeenOnUsb) : std::nullopt;
    // A card met only in a Cypress mode never told its own ids: it gets the default model.
    bool ownIds = !card.firstSeenOnUsb || card.vendorId != card.firstSeenOnUsb->vendorId ||
                  card.productId != card.firstSeenOnUsb->productId;
    bus.init.firstModels.push_back(ownIds ? UsbIds{card.vendorId, card.productId} : defaultModel);
    bus.init.firstSerials.push_back(card.serial);
    if (mode) bus.bricked.emplace_back(static_cast<int>(bus.init.firstModels.size()), *mode);
  }
  bus.init.cards = std::max<int>(1, static_cast<int>(bus.init.firstModels.size()));
  return bus;
}

}  // namespace torvel::sim
