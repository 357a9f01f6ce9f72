// SPDX-License-Identifier: LGPL-2.1-or-later
// The history of service actions: one JSON line per flash, MachXO3 update, EDID write or restore,
// recovery, serial or name change and settings save, in $XDG_STATE_HOME/uvc-torvel/history.jsonl
// (~/.local/state when unset), rotated at 1 MiB into history.1.jsonl. Written where every front end
// passes (the jobs and the control object's identity calls); a line that cannot be written is a
// warning, never a failure of the action.
//
// A line: {"time": "2024-05-01T10:00:00Z", "user", "front_end", "action",
//          "card": {"serial", "port_path", "model", "firmware_before", "firmware_after"},
//          "file", "sha256", "outcome": "succeeded" | "failed" | "cancelled", "reason", "details": {…}}
// Members without a value are left out.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/status.h"

namespace torvel {

class MyUVCControl;

struct HistoryCard {
  std::string serial;
  std::string portPath;
  std::string model;
  std::string firmwareBefore;
  std::string firmwareAfter;
};

struct HistoryEntry {
  std::string action;  // "flash device image", "edid write", "set serial number", …
  HistoryCard card;
  std::string file;
  std::string sha256;  // of the bytes sent
  Status outcome;
  nlohmann::json details = nlohmann::json::object();  // the port, the EDID backup, the settings before, …
};

// Named once at start by each front end ("torvelctl", "uvc-torvel"); "libqzuvc" until then.
// `warn` hears why a line could not be written (empty: the trace).
void SetHistoryFrontEnd(std::string frontEnd, std::function<void(const std::string&)> warn = {});

// $XDG_STATE_HOME/uvc-torvel (or ~/.local/state/uvc-torvel): the folder this program keeps state in.
std::string UserStateDirectory();
std::string HistoryPath();
std::string RotatedHistoryPath();

// The card of an opened control object as the history names it.
HistoryCard HistoryCardOf(MyUVCControl& control);

// The file's name without its folder: the history says what was sent, not where the person keeps it.
std::string HistoryFileName(const std::string& path);

// Appends the entry with the time, the user and the front end; a failure goes to the warning.
void RecordHistory(const HistoryEntry& entry);

// The line as written, without time, user and front end.
nlohmann::json HistoryJson(const HistoryEntry& entry);

// Every line of both parts, oldest first; lines that are not JSON objects are skipped.
std::vector<nlohmann::json> ReadHistory();

// The last `count` lines about the card with `serial` (its "card"."serial"), newest first. A card
// without a serial has no lines of its own: none.
std::vector<nlohmann::json> ReadCardHistory(const std::string& serial, std::size_t count);

}  // namespace torvel
