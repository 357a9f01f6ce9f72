// SPDX-License-Identifier: LGPL-2.1-or-later
// The bus a recording was made on, as far as its header tells: the cards' models and serials, and
// which of them were met first in a Cypress mode (a recovery), so `sim init --from-recording` can
// set it up before the replay starts.
#pragma once

#include <utility>
#include <vector>

#include "base/status.h"
#include "platform/recording/recording_format.h"
#include "sim/bus/bus_types.h"

namespace torvel::sim {

struct RecordedBus {
  InitOptions init;
  std::vector<std::pair<int, BrickMode>> bricked;  // card number, the Cypress mode it starts in
};

// A recording without cards makes a bus of one card of the default model.
RecordedBus BusOfRecording(const recording::Recording& recording, UsbIds defaultModel);

}  // namespace torvel::sim
