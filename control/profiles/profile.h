// SPDX-License-Identifier: LGPL-2.1-or-later
// A card profile: the settings of one card as a small JSON file, so that a card (or another card of
// the same model) can be set the same way again. The file:
//
//   {"schema": 1,
//    "comment": "free text (optional)",
//    "model": "VID_F:PID_F01",            the card's model; apply refuses a card of another model
//    "serial": "TV000001",                 the card it was saved from, for information only
//    "settings": {"transfer-mode": "iso", "brightness": 128, …},   a word of the setting or a number
//    "edids": {"hdmi": "00ffffffffffff00…"}}                         optional: 512 hex digits a port
//
// Only settings the card can both report and take belong in a profile: a write-only one (the video
// input, for one) could never be compared, so apply would have to write it every time. Anything the
// parser does not know is refused with the reason before a card hears of the profile.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/product_ids.h"
#include "base/status.h"
#include "control/bridge/register_map.h"
#include "control/settings_catalogue.h"

namespace torvel {

inline constexpr int kProfileSchema = 1;

using ProfileEdid = std::array<std::uint8_t, 256>;

struct Profile {
  UsbIds model;
  std::string serial;                   // empty when the file names none
  std::string comment;                  // kept as read
  std::map<std::string, int> settings;  // by setting name; each a readable setting of the catalogue
  std::map<int, ProfileEdid> edids;     // by port type
};

// Parses a profile file's text into `profile`; a failure (kind InvalidInput) says what is wrong:
// not JSON, another schema, an unknown key or setting, a write-only setting, a value the setting
// does not take, a model or EDID that cannot be read.
Status ParseProfile(std::string_view text, Profile& profile);

// The profile as its file holds it (settings by their word where they have one).
nlohmann::json ProfileJson(const Profile& profile);

// "00ffffffffffff00…" and back; nullopt for anything but 512 hex digits.
std::string EdidHex(const ProfileEdid& edid);
std::optional<ProfileEdid> ParseEdidHex(std::string_view text);

}  // namespace torvel
