// SPDX-License-Identifier: LGPL-2.1-or-later
// What the main window reads of its card, as plain values: the scan, the read right after an open
// (status fields, input marks, menu marks) and the once-a-second signal refresh. The reads run on the
// session thread (card_reads.cpp); the main window gets these values through CardCommands and never
// sees the control object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "control/cards/model_rules.h"
#include "control/signal_status.h"

namespace torvel {
struct AudioLevels;
class FrameCounter;
class PreviewSurface;
}  // namespace torvel

namespace torvel::panel {

// Where an open's capture delivers: the window's preview, and the frame counter and level meters the
// streaming threads feed. Each must outlive the card's capture (the window closes the card first).
struct CaptureTargets {
  PreviewSurface* preview = nullptr;
  FrameCounter* frames = nullptr;
  AudioLevels* levels = nullptr;
};

// The supported cards present, in the order the system reports them, and the cards without working
// firmware that wait as Cypress FX3 devices for a recovery image.
struct FoundCards {
  std::vector<std::string> deviceIds;
  int waitingForRecovery = 0;
};

inline constexpr int kVersionBlockBytes = 8;  // the controller's version block (register 0x02)

// The status fields of the read right after an open, in the order the card is asked. A read that
// fails leaves its starting value (empty text, zeros).
struct StatusAtOpen {
  std::string manufacturer;
  std::string productName;
  std::uint32_t firmwareWord = 0;
  std::array<std::uint8_t, kVersionBlockBytes> versionBlock{};  // the DisplayPort converter's version block
  bool carriesXo3 = false;                                      // only the one model that carries the MachXO3
  int xo3Version = 0;
  SignalStatus signal;
  int vendorId = 0;
  int productId = 0;
};

// The inputs the card reports at open; a failed read leaves the starting value.
struct InputStates {
  int audioInput = 0;        // the card's audio input code; kUnknownAudioInput for one outside the five
  bool isochronous = false;  // the transfer mode the card reports
};
inline constexpr int kUnknownAudioInput = -1;

// The menu states the card reports at open. A read that fails leaves the starting value.
struct MenuStates {
  bool readsEdidMode = false;  // the card's model has the EDID-mode items
  int edidMode = 0;
  int toneMapping = 0;
  int colourRange = 0;
};

// Everything the read after an open gives, and the reasons of the reads that failed, in reading order
// (the fields of a failed read keep their starting values: the window shows them as it always did and
// its notice line names the reason).
struct CardAtOpen {
  StatusAtOpen status;
  InputStates inputs;
  MenuStates menu;
  std::vector<Status> failedReads;
};

}  // namespace torvel::panel
