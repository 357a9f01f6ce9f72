// SPDX-License-Identifier: LGPL-2.1-or-later
// What the main window gives the engineering dialog when it hands a card over ("Update Firmware"):
// exactly the card it held, so the dialog opens that one and no other, and shows which it is.
#pragma once

#include <string>

namespace torvel::panel {

struct HandOverTarget {
  // The instance id of the card the window held, or, holding none, of the card at the selected
  // position; empty when no scan ever found one.
  std::string deviceId;
  int vendorId = 0;  // of the last successful open; 0 before the first
  int productId = 0;
  int position = 0;  // 0-based: UVC 1 is 0
  // Cards on the bus that wait in their FX3 boot loader for a recovery image.
  int cardsWaitingForRecovery = 0;
};

}  // namespace torvel::panel
