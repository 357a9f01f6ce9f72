// SPDX-License-Identifier: LGPL-2.1-or-later
// The panel's command line: uvc-torvel [--sim DIR] [--record FILE]. A successor started by a restart carries
// "--Restart", which counts wherever it appears in the whole command line, even inside a longer word.
#pragma once

#include <string>
#include <vector>

namespace torvel::panel {

inline constexpr char kRestartSwitch[] = "--Restart";

struct PanelOptions {
  std::string simulatorDirectory;  // empty: TORVEL_SIM, else the Linux backends
  std::string recordPath;          // --record: where the exchanges with the cards go, else empty
  bool restart = false;
  bool help = false;
  bool version = false;
};

// The words of argv joined by single spaces, as the whole command line reads.
std::string WholeCommandLine(const std::vector<std::string>& words);

// Options from argv (argv[0] included). Words it does not know are left to Qt. False with a one-line
// reason when an option is incomplete.
bool ParsePanelOptions(const std::vector<std::string>& words, PanelOptions* options, std::string* error);

inline constexpr char kPanelUsage[] =
    "Usage: uvc-torvel [--sim DIR] [--record FILE]\n"
    "The desktop panel of the USB 3.0 video-capture cards: picture, inputs, settings, EDIDs and firmware.\n\n"
    "Options:\n"
    "  --sim DIR      use the simulated cards in DIR (overrides TORVEL_SIM)\n"
    "  --record FILE  write every exchange with the cards into FILE when the panel closes\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n";

}  // namespace torvel::panel
