// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/jobs/edid_backups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "base/file_output.h"
#include "control/bridge/register_map.h"
#include "control/jobs/service_history.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

namespace fs = std::filesystem;

// 20240501T100000.123Z: UTC to the millisecond, so that two writes in one second keep two files.
std::string BackupTime() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Both parts come from the same `now`, so they describe one instant: 1714557600123 ms since the
  // epoch leaves 123 here.
  auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%dT%H%M%S", &utc);
  char full[48];
  // Zero padding keeps the width fixed (7 ms gives ".007"), which lets names sort as text in time
  // order.
  std::snprintf(full, sizeof(full), "%s.%03dZ", text, static_cast<int>(milliseconds));
  return full;
}

// The card's folder name: its serial, else its port path, else "unknown".
std::string CardFolder(MyUVCControl& control) {
  std::string name = control.OpenedSerial();
  if (name.empty()) name = control.OpenedPortPath();
  if (name.empty()) name = "unknown";
  // A slash left in the name would turn one card folder into nested ones.
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

}  // namespace

std::string EdidBackupDirectory(MyUVCControl& control) {
  const std::string& simulator = control.platform().simulatorDirectory;
  std::string root = simulator.empty() ? UserStateDirectory() : simulator;
  return root + "/cards/" + CardFolder(control) + "/edid";
}

// The EDID is read before anything is created on disk, so a failed read leaves no folder or file
// behind.
Status KeepEdidBackup(MyUVCControl& control, int portType, std::string* path) {
  std::string port = EdidPortName(portType);
  std::array<std::uint8_t, 256> bytes{};
  if (control.ReadEdid(bytes.data(), portType) != 1) {
    return Status::Failure("the " + port + " EDID memory did not answer in full (" + control.LastError() + ")")
        .InStep("reading the EDID to keep");
  }
  std::string directory = EdidBackupDirectory(control);
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return Status::Failure(directory + ": " + error.message()).InStep("keeping the EDID");
  std::string name = directory + "/" + port + "-" + BackupTime();
  std::string candidate = name + ".bin";
  // A taken name gets a counter from 2 up: "hdmi-20240501T100000.123Z.bin", then
  // "hdmi-20240501T100000.123Z-2.bin". If the check itself fails, `exists` returns false and the
  // loop ends, leaving the write to report the trouble.
  for (int n = 2; fs::exists(candidate, error); ++n) candidate = name + "-" + std::to_string(n) + ".bin";
  std::string reason;
  if (!WriteWholeFile(candidate, bytes, &reason, Durability::Disk, FileRole::State)) {
    return Status::Failure(reason).InStep("keeping the EDID");
  }
  // Set only once the file is written; after a failure the caller's string is unchanged. Null
  // means the caller does not want the path.
  if (path) *path = candidate;
  return Status::Ok();
}

std::vector<EdidBackup> ListEdidBackups(const std::string& directory, const std::string& port) {
  std::vector<EdidBackup> backups;
  std::error_code error;
  // With the error code, a missing or unreadable directory gives an end iterator instead of an
  // exception, hence an empty list.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    std::size_t dash = name.find('-');
    if (!entry.is_regular_file(error) || dash == std::string::npos || !name.ends_with(".bin")) continue;
    // The 5 is the dash plus ".bin": a 29-character name with its dash at 4 leaves the 20
    // characters of the time. A "-2" counter stays part of `time`.
    EdidBackup backup{entry.path().string(), name.substr(0, dash), name.substr(dash + 1, name.size() - dash - 5)};
    if (port.empty() || backup.port == port) backups.push_back(std::move(backup));
  }
  std::sort(backups.begin(), backups.end(), [](const EdidBackup& a, const EdidBackup& b) {
    // Fixed-width times compare correctly as text; the port only orders backups with equal times.
    return std::tie(a.time, a.port) < std::tie(b.time, b.port);
  });
  return backups;
}

}  // namespace torvel
