// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl history: the service actions done to cards on this machine, newest last.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "control/jobs/service_history.h"

namespace torvel::cli {
namespace {

// -d names a card by its serial (plain or as serial:TEXT), or by a DeviceID that ends in it.
std::string SerialOf(std::string selector) {
  constexpr std::string_view kSerialForm = "serial:";
  if (selector.starts_with(kSerialForm)) selector.erase(0, kSerialForm.size());
  std::size_t slash = selector.rfind('\\');
  return slash == std::string::npos ? selector : selector.substr(slash + 1);
}

std::string Text(const nlohmann::json& line, const char* key) {
  auto found = line.find(key);
  return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// "0x01020304 -> 0x01020305", or what is known of the version after the reset.
std::string FirmwareText(const nlohmann::json& card, const nlohmann::json& details) {
  std::string text = Text(card, "firmware_before");
  if (!Text(card, "firmware_after").empty()) text += (text.empty() ? "? -> " : " -> ") + Text(card, "firmware_after");
  if (!Text(details, "after_reset").empty())
    text += (text.empty() ? "" : " ") + ("(" + Text(details, "after_reset") + ")");
  return text;
}

// "audio-input hdmi, transfer-mode iso, brightness 128": one short line.
std::string SettingsText(const nlohmann::json& settings) {
  std::string text;
  for (const auto& [name, value] : settings.items()) {
    text += (text.empty() ? "" : ", ") + name + " " + (value.is_string() ? value.get<std::string>() : value.dump());
  }
  return text;
}

// "2024-05-01T10:00:00Z torvelctl alice: flash device image on ABCD1234 (1-2, VR2210 USB (2e7f:0f01)),
//  firmware 0x… -> 0x…, file x.img sha256 …: failed: <reason>", then the settings before and the other
// details on a line each.
std::string LineText(const nlohmann::json& line) {
  nlohmann::json card = line.value("card", nlohmann::json::object());
  std::string text = Text(line, "time") + " " + Text(line, "front_end") + " " + Text(line, "user") + ": " +
                     Text(line, "action") + " on " + (Text(card, "serial").empty() ? "?" : Text(card, "serial"));
  std::string where = Text(card, "port_path");
  if (!Text(card, "model").empty()) where += (where.empty() ? "" : ", ") + Text(card, "model");
  if (!where.empty()) text += " (" + where + ")";
  nlohmann::json details = line.value("details", nlohmann::json::object());
  if (!details.is_object()) details = nlohmann::json::object();
  if (std::string firmware = FirmwareText(card, details); !firmware.empty()) text += ", firmware " + firmware;
  if (!Text(line, "file").empty()) text += ", file " + Text(line, "file");
  if (!Text(line, "sha256").empty()) text += " sha256 " + Text(line, "sha256");
  text += ": " + Text(line, "outcome");
  if (!Text(line, "reason").empty()) text += ": " + Text(line, "reason");
  text += "\n";
  if (details.contains("settings_before")) {
    text += "    settings before: " + SettingsText(details["settings_before"]) + "\n";
    details.erase("settings_before");
  }
  details.erase("after_reset");
  if (!details.empty()) text += "    " + details.dump() + "\n";
  return text;
}

}  // namespace

int RunHistory(Context& context, Args args) {
  if (!args.empty()) return context.Usage("history");
  std::string serial = context.deviceGiven ? SerialOf(context.deviceSelector) : std::string();
  nlohmann::json shown = nlohmann::json::array();
  std::string text;
  for (const nlohmann::json& line : ReadHistory()) {
    if (!serial.empty() && Text(line.value("card", nlohmann::json::object()), "serial") != serial) continue;
    shown.push_back(line);
    text += LineText(line);
  }
  if (shown.empty()) text = "no service actions recorded in " + HistoryPath() + "\n";
  context.Print(text, {{"path", HistoryPath()}, {"history", shown}});
  return kExitOk;
}

}  // namespace torvel::cli
