// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/jobs/service_history.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

#include "base/locked_append.h"
#include "base/trace.h"
#include "base/user_account.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

// What a front end sets once for the whole process. `mutex` guards both other members, since a
// history line may be recorded on a different thread from the one that set them.
struct FrontEnd {
  std::mutex mutex;
  std::string name = "libqzuvc";
  std::function<void(const std::string&)> warn;
};

FrontEnd& TheFrontEnd() {
  // Built on the first call, which C++ makes thread-safe, so it is ready whichever thread asks
  // first.
  static FrontEnd frontEnd;
  return frontEnd;
}

// Unset and empty variables look the same to the caller; the null test matters because a
// std::string must not be built from a null pointer.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Every other kind of failure, Busy and InvalidInput included, is written as "failed".
const char* OutcomeWord(const Status& outcome) {
  if (outcome.ok()) return "succeeded";
  return outcome.kind() == StatusKind::Cancelled ? "cancelled" : "failed";
}

void PutIfSet(nlohmann::json& object, const char* key, const std::string& value) {
  if (!value.empty()) object[key] = value;
}

// Appends to `lines`, so calls in order join the parts. A file that cannot be opened adds nothing.
void ReadPart(const std::string& path, std::vector<nlohmann::json>& lines) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // The `false` turns parse exceptions off: a damaged or half-written line becomes a discarded
    // value, which fails the object test below.
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_object()) lines.push_back(std::move(parsed));
  }
}

}  // namespace

void SetHistoryFrontEnd(std::string frontEnd, std::function<void(const std::string&)> warn) {
  FrontEnd& shared = TheFrontEnd();
  std::lock_guard lock(shared.mutex);
  shared.name = std::move(frontEnd);
  shared.warn = std::move(warn);
}

std::string UserStateDirectory() {
  std::string base = EnvironmentValue("XDG_STATE_HOME");
  // A relative value is ignored like an unset one; otherwise the state folder would depend on the
  // working directory.
  if (base.empty() || base.front() != '/') base = HomeDirectory() + "/.local/state";
  return base + "/uvc-torvel";
}

std::string HistoryPath() { return UserStateDirectory() + "/history.jsonl"; }
std::string RotatedHistoryPath() { return UserStateDirectory() + "/history.1.jsonl"; }

std::string HistoryFileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `firmwareAfter` stays empty here, since only the version known at the time of the call can be
// read.
HistoryCard HistoryCardOf(MyUVCControl& control) {
  HistoryCard card;
  card.serial = control.OpenedSerial();
  card.portPath = control.OpenedPortPath();
  std::string ids =
      IdsText({static_cast<std::uint16_t>(control.VendorId()), static_cast<std::uint16_t>(control.ProductId())});
  card.model = control.DeviceName().empty() ? ids : control.DeviceName() + " (" + ids + ")";
  card.firmwareBefore = control.KnownFirmwareVersion();
  return card;
}

// "card" is written even when it has no members, while empty texts and empty details are dropped.
nlohmann::json HistoryJson(const HistoryEntry& entry) {
  nlohmann::json line = nlohmann::json::object();
  line["action"] = entry.action;
  nlohmann::json card = nlohmann::json::object();
  PutIfSet(card, "serial", entry.card.serial);
  PutIfSet(card, "port_path", entry.card.portPath);
  PutIfSet(card, "model", entry.card.model);
  PutIfSet(card, "firmware_before", entry.card.firmwareBefore);
  PutIfSet(card, "firmware_after", entry.card.firmwareAfter);
  line["card"] = card;
  PutIfSet(line, "file", entry.file);
  PutIfSet(line, "sha256", entry.sha256);
  line["outcome"] = OutcomeWord(entry.outcome);
  PutIfSet(line, "reason", entry.outcome.reason());
  if (!entry.details.empty()) line["details"] = entry.details;
  return line;
}

void RecordHistory(const HistoryEntry& entry) {
  FrontEnd& shared = TheFrontEnd();
  nlohmann::json line = {{"time", UtcNow()}, {"user", AccountName()}};
  std::function<void(const std::string&)> warn;
  {
    // The callback is copied under the lock but called after it is released, so a slow one holds
    // up nobody and one that calls SetHistoryFrontEnd does not deadlock.
    std::lock_guard lock(shared.mutex);
    line["front_end"] = shared.name;
    warn = shared.warn;
  }
  line.update(HistoryJson(entry));
  // Indent -1 keeps the entry on one line, with line breaks inside texts escaped. File names may
  // hold bytes that are not UTF-8; `replace` substitutes them where the default would throw.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::string reason;
  if (AppendLogLine({HistoryPath(), RotatedHistoryPath()}, text, &reason)) return;
  std::string warning = "the service history was not written: " + reason;
  if (warn) {
    warn(warning);
  } else {
    // Passed as an argument so that a percent sign in the reason is not read as a format.
    Trace("%s", warning.c_str());
  }
}

std::vector<nlohmann::json> ReadHistory() {
  std::vector<nlohmann::json> lines;
  // The rotated part holds the older lines, so it must be read first to keep the oldest-first
  // order.
  ReadPart(RotatedHistoryPath(), lines);
  ReadPart(HistoryPath(), lines);
  return lines;
}

std::vector<nlohmann::json> ReadCardHistory(const std::string& serial, std::size_t count) {
  std::vector<nlohmann::json> card;
  if (serial.empty()) return card;
  std::vector<nlohmann::json> lines = ReadHistory();
  // Walks from the newest line back and stops at `count` matches, so a count of 0 gives none.
  for (auto line = lines.rbegin(); line != lines.rend() && card.size() < count; ++line) {
    // On a line without "card" this adds a null member, which the object test then rejects.
    // `about` points into the line, so the line is moved out only after the comparison.
    const nlohmann::json& about = (*line)["card"];
    if (about.is_object() && about.value("serial", "") == serial) card.push_back(std::move(*line));
  }
  return card;
}

}  // namespace torvel
