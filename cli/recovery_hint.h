// SPDX-License-Identifier: LGPL-2.1-or-later
// Cards without working firmware, as `list` and `doctor` name them: each shows up on one of the
// Cypress ids, and each needs `recover` with the ids its firmware gives it.
#pragma once

#include <string>
#include <vector>

#include "base/product_ids.h"
#include "platform/platform.h"

namespace torvel::cli {

struct WaitingCard {
  UsbIds ids;
  const char* state = nullptr;  // "in its FX3 boot loader", …
};

// Every card waiting for a recovery image, by the way it shows up.
std::vector<WaitingCard> CardsWaitingForRecovery(Platform& platform);

// The command that recovers one: "torvelctl [--sim DIR] recover GOOD.img --vid <…> --pid <…>" (the
// card's own vendor and product id, on its label or in its documentation).
std::string RecoverCommand(const std::string& simDirectory);

}  // namespace torvel::cli
