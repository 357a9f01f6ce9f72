// SPDX-License-Identifier: LGPL-2.1-or-later
// The EDIDs a card held before each write, kept so that no write loses one: in
// $XDG_STATE_HOME/uvc-torvel/cards/<serial>/edid/<port>-<time>.bin, or under the simulator's state
// directory (<dir>/cards/<serial>/edid/) for simulated cards. Names sort by time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace torvel {

class MyUVCControl;

// The folder of the opened card's backups.
std::string EdidBackupDirectory(MyUVCControl& control);

// Reads the port's EDID from the card and keeps it; the path kept in `path`. A failure says whether
// the read or the keeping failed.
Status KeepEdidBackup(MyUVCControl& control, int portType, std::string* path);

struct EdidBackup {
  std::string path;
  std::string port;  // "hdmi", …
  std::string time;  // as in the name: 20240501T100000.123Z
};

// The backups in `directory`, oldest first; those of one port when `port` is set.
std::vector<EdidBackup> ListEdidBackups(const std::string& directory, const std::string& port = "");

}  // namespace torvel
