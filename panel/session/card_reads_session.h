// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's reads, on the session thread: each takes the control object and touches no
// widget. CardCommands runs them (card_commands_main.cpp); only panel/session and tests include this.
#pragma once

#include <functional>
#include <vector>

#include "base/status.h"
#include "panel/session/card_reads.h"

namespace torvel {
class MyUVCControl;
}

namespace torvel::panel {

// Collects the reasons of the reads that failed, each under the name of its read.
using FailedReads = std::vector<Status>;

// The supported cards and the cards waiting in their boot loader, as every scan finds them.
FoundCards ScanForCards(MyUVCControl& control);

// The identity, versions and signal of the card just opened. `afterName` runs right after the card's
// name is read, before its versions: the per-model reads take their turn there.
StatusAtOpen ReadStatusAtOpen(MyUVCControl& control, FailedReads& failed,
                              const std::function<void(MyUVCControl&)>& afterName = {});
// The audio input and the transfer mode, in that order. An audio input outside the five gives
// kUnknownAudioInput; a failed read counts as the first input.
InputStates ReadInputStates(MyUVCControl& control, FailedReads& failed);
// The EDID mode, for a model that has the EDID-mode items; nothing for the others.
void ReadModelMenuState(MyUVCControl& control, MenuStates& states, FailedReads& failed);
// The tone mapping, then the colour range.
void ReadMenuStates(MyUVCControl& control, MenuStates& states, FailedReads& failed);
// All of the above in the card's order: status (with the model's menu read after the name), inputs, menu.
CardAtOpen ReadCardAtOpen(MyUVCControl& control);

// The once-a-second signal poll, or the reason the card did not answer it.
Status ReadSignalRefresh(MyUVCControl& control, SignalStatus& signal);

}  // namespace torvel::panel
