// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/recovery_hint.h"

#include "control/cards/card_catalogue.h"
#include "firmware/fx3_device.h"

namespace torvel::cli {

// Asks the platform for each recovery identity in turn and returns one entry per card found, then
// offers the command line that recovers a card.
std::vector<WaitingCard> CardsWaitingForRecovery(Platform& platform) {
  // Ids and states are paired by position, so this order has to follow kCypressRecoveryIds.
  const WaitingCard identities[] = {
      {firmware::kCypressRecoveryIds[0], "in its FX3 boot loader"},
      {firmware::kCypressRecoveryIds[1], "running the FX3 flash programmer"},
      {firmware::kCypressRecoveryIds[2], "needs unplugging and plugging in again"},
  };
  std::vector<WaitingCard> waiting;
  for (const WaitingCard& identity : identities) {
    // A span of one identity makes the count belong to that state alone.
    int count = CountCardsWaitingForRecovery(platform, std::span(&identity.ids, 1));
    // Two cards in the same state give two equal entries, and a count of 0 adds none.
    waiting.insert(waiting.end(), static_cast<std::size_t>(count), identity);
  }
  return waiting;
}

std::string RecoverCommand(const std::string& simDirectory) {
  std::string sim = simDirectory.empty() ? "" : " --sim " + simDirectory;
  return "torvelctl" + sim + " recover GOOD.img --vid <card vendor id> --pid <card product id>";
}

}  // namespace torvel::cli
