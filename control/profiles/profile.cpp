// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/profiles/profile.h"

#include <set>

namespace torvel {
namespace {

// Turns a profile's JSON text into a Profile and back. ParseProfile checks the header first, then
// the optional settings and EDIDs, and stops at the first refusal, whose text goes back to the
// caller. ProfileJson builds the document from a Profile already in memory. Both directions use
// the same setting catalogue and the same hex form for EDIDs.
const std::set<std::string, std::less<>> kTopKeys = {"schema", "comment", "model", "serial", "settings", "edids"};

Status Refuse(std::string reason) { return Status::Failure(StatusKind::InvalidInput, std::move(reason)); }

std::string AllowedKeys() {
  std::string names;
  // The set is sorted, so the message lists the keys alphabetically, from comment to settings, not
  // in the order written above.
  for (const std::string& key : kTopKeys) names += (names.empty() ? "" : ", ") + key;
  return names;
}

// The value of one setting entry: a word of the setting or an integer in its range.
Status ParseSettingEntry(const std::string& name, const nlohmann::json& value, Profile& profile) {
  const Setting* setting = FindSetting(name);
  if (setting == nullptr) return Refuse("unknown setting \"" + name + "\" (" + SettingNames() + ")");
  if (!setting->readable()) {
    return Refuse(name + " is write-only: the card cannot report it, so a profile cannot hold it");
  }
  // Stays empty unless one of the two forms below fits; a boolean, null or a fraction such as 12.5
  // fits neither and is refused with the accepted values.
  std::optional<int> parsed;
  if (value.is_string()) parsed = ParseSettingValue(*setting, value.get<std::string>());
  // The range is checked on the 64-bit value before it is narrowed, so 4294967297 is compared as
  // it stands and not as the 1 it could become in an int.
  if (value.is_number_integer() && setting->range().Contains(value.get<std::int64_t>())) {
    parsed = value.get<int>();
  }
  if (!parsed) return Refuse(name + " takes " + AcceptedValues(*setting) + ", not " + value.dump());
  profile.settings[name] = *parsed;
  return Status::Ok();
}

// Entries go into the profile one by one, so a refusal can leave earlier ones behind; ParseProfile
// therefore passes a scratch profile.
Status ParseSettings(const nlohmann::json& settings, Profile& profile) {
  if (!settings.is_object()) return Refuse("\"settings\" must be an object of setting names and values");
  for (const auto& [name, value] : settings.items()) {
    if (Status status = ParseSettingEntry(name, value, profile); !status.ok()) return status;
  }
  return Status::Ok();
}

Status ParseEdids(const nlohmann::json& edids, Profile& profile) {
  if (!edids.is_object()) return Refuse("\"edids\" must be an object of ports and their EDIDs");
  for (const auto& [port, hex] : edids.items()) {
    std::optional<int> type = ParseEdidPort(port);
    // Comparing with the port's own name admits one spelling per port, so two keys cannot fill the
    // same map entry.
    if (!type || EdidPortName(*type) != port) return Refuse("unknown EDID port \"" + port + "\" (hdmi, vga, dvi, dp)");
    // A value that is not a string becomes nullopt here and shares the refusal for malformed hex.
    std::optional<ProfileEdid> edid = hex.is_string() ? ParseEdidHex(hex.get<std::string>()) : std::nullopt;
    if (!edid) return Refuse("the " + port + " EDID must be 512 hex digits (256 bytes)");
    profile.edids[*type] = *edid;
  }
  return Status::Ok();
}

Status ParseHeader(const nlohmann::json& document, Profile& profile) {
  if (!document.is_object()) return Refuse("a profile is a JSON object");
  for (const auto& [key, value] : document.items()) {
    if (!kTopKeys.contains(key)) return Refuse("unknown key \"" + key + "\" (a profile holds " + AllowedKeys() + ")");
  }
  // The document is const, and indexing a const JSON object by a missing key is not allowed, hence
  // contains first.
  const nlohmann::json* schema = document.contains("schema") ? &document["schema"] : nullptr;
  if (schema == nullptr) return Refuse("the profile names no schema (this torvelctl reads schema 1)");
  // The number must be stored as an integer: 1.0 is refused although it equals 1.
  if (!schema->is_number_integer() || schema->get<std::int64_t>() != kProfileSchema) {
    return Refuse("schema " + schema->dump() + " is not one this torvelctl reads (schema 1)");
  }
  if (!document.contains("model") || !document["model"].is_string()) {
    return Refuse("the profile names no model (\"model\": \"VID_F:PID_F01\")");
  }
  std::optional<UsbIds> model = ParseModel(document["model"].get<std::string>());
  if (!model) return Refuse("model " + document["model"].dump() + " is not VID_X:PID_Y or 0xVVVV:0xPPPP");
  profile.model = *model;
  // Both texts are optional and handled alike; an absent key leaves its field empty.
  for (auto [key, field] : {std::pair{"serial", &profile.serial}, std::pair{"comment", &profile.comment}}) {
    if (!document.contains(key)) continue;
    if (!document[key].is_string()) return Refuse(std::string("\"") + key + "\" must be text");
    *field = document[key].get<std::string>();
  }
  return Status::Ok();
}

}  // namespace

Status ParseProfile(std::string_view text, Profile& profile) {
  // With exceptions turned off, malformed text yields a discarded value instead of a throw.
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return Refuse("the profile is not JSON");
  // Everything is parsed into this local and moved out at the end, so a failure leaves the
  // caller's profile unchanged.
  Profile parsed;
  // Must run first: it establishes that the document is an object, which the lookups below rely
  // on.
  if (Status status = ParseHeader(document, parsed); !status.ok()) return status;
  if (document.contains("settings")) {
    if (Status status = ParseSettings(document["settings"], parsed); !status.ok()) return status;
  }
  if (document.contains("edids")) {
    if (Status status = ParseEdids(document["edids"], parsed); !status.ok()) return status;
  }
  profile = std::move(parsed);
  return Status::Ok();
}

nlohmann::json ProfileJson(const Profile& profile) {
  nlohmann::json document = {{"schema", kProfileSchema}, {"model", ModelName(profile.model)}};
  if (!profile.comment.empty()) document["comment"] = profile.comment;
  if (!profile.serial.empty()) document["serial"] = profile.serial;
  nlohmann::json settings = nlohmann::json::object();
  // FindSetting's result is dereferenced unchecked, so each name must be in the catalogue;
  // ParseSettingEntry ensures that for parsed profiles.
  for (const auto& [name, value] : profile.settings) settings[name] = SettingValueJson(*FindSetting(name), value);
  // Written even when empty, whereas comment, serial and edids are left out.
  document["settings"] = settings;
  if (!profile.edids.empty()) {
    nlohmann::json edids = nlohmann::json::object();
    for (const auto& [port, edid] : profile.edids) edids[EdidPortName(port)] = EdidHex(edid);
    document["edids"] = edids;
  }
  return document;
}

std::string EdidHex(const ProfileEdid& edid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : edid) {
    // High digit first: byte 0x4d becomes "4" and then "d", and 256 bytes give 512 digits.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::optional<ProfileEdid> ParseEdidHex(std::string_view text) {
  // The exact length is what keeps the indexing below in bounds: the last byte, 255, reads
  // characters 510 and 511.
  if (text.size() != 512) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  ProfileEdid edid{};
  for (std::size_t i = 0; i < edid.size(); ++i) {
    int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The shift binds tighter than the or: "4d" gives 4 and 13, so 64 | 13 = 77, which is 0x4d.
    edid[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return edid;
}

}  // namespace torvel
