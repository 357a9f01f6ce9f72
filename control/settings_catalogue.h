// SPDX-License-Identifier: LGPL-2.1-or-later
// The card's settings by name, one table for every front end: the values each takes (words and a
// numeric range), whether the card can report it, whether writing it resets the card, and how it is
// read and written through the control object. The ranges are written here once: the control
// object's setters, the flat API's setters, torvelctl and the panel's colour dialog all take them
// from here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "control/bridge/register_map.h"

namespace torvel {

class MyUVCControl;

// The values each setting takes; anything else is refused before it reaches the card (a transfer
// mode other than 0 or 1, for one, would still reset the card).
inline constexpr ValueRange kAudioInputValues{0, kAudioInputCount - 1};
inline constexpr ValueRange kVideoInputValues{0, kVideoInputCount - 1};
inline constexpr ValueRange kTransferModes{0, 1};            // 0 bulk, 1 isochronous
inline constexpr ValueRange kOnOffValues{0, 1};              // the OSD, tone mapping
inline constexpr ValueRange kColorRanges{0, 2};              // 0 even, 1 expand, 2 shrink
inline constexpr ValueRange kColorAttributeValues{0, 0xFF};  // brightness, contrast, hue, saturation, sharpness
inline constexpr ValueRange kEdidModes{0, 2};                // 0 default, 1 pass through monitor, 2 merged both
inline constexpr ValueRange kNativePixelFormats{0, 1};
inline constexpr ValueRange kDeinterlaceModes{0, 3};

struct SettingWord {
  std::string_view word;  // "iso", "hdmi+mic", …
  int value;
};

struct Setting {
  std::string_view name;           // "audio-input", …
  std::vector<SettingWord> words;  // words accepted besides numbers; the first of a value names it
  int minimum;
  int maximum;
  int (*set)(MyUVCControl&, int value);
  int (*get)(MyUVCControl&, int& value);  // null: the card cannot report the setting
  bool resetsCard = false;                // the card leaves the bus and returns after a write

  bool readable() const { return get != nullptr; }
  constexpr ValueRange range() const { return {minimum, maximum}; }
};

// Every setting, in the order front ends list them.
std::span<const Setting> SettingsCatalogue();

// The setting of that name; null when there is none.
const Setting* FindSetting(std::string_view name);

// "audio-input, video-input, …": the names, for usage and error texts.
std::string SettingNames();

// A word of the setting or a decimal number in its range; nullopt for anything else.
std::optional<int> ParseSettingValue(const Setting& setting, std::string_view text);

// The word that names `value`; empty when it has none.
std::string SettingWordOf(const Setting& setting, int value);
// How the reports, the history and the profiles name a setting's value: its word, else the number.
nlohmann::json SettingValueJson(const Setting& setting, int value);

// What the setting takes, as a user reads it: "bulk, iso, 0-1".
std::string AcceptedValues(const Setting& setting);

// Reads the setting from the card: 1 with `value`, else 0 with the reason in control.LastStatus() —
// also for a write-only setting and for a value the card reports outside the setting's range.
int ReadSetting(MyUVCControl& control, const Setting& setting, int& value);

// Writes the setting: 1 when the card took it, else 0 with the reason in control.LastStatus(). A value
// outside the setting's range is refused before the card hears of it.
int WriteSetting(MyUVCControl& control, const Setting& setting, int value);

// Every setting the card reports, read once each, by name: its word where it has one ("iso"), else
// its number; null for a read that failed (its reason is then control.LastStatus()).
nlohmann::json ReportedSettings(MyUVCControl& control);

}  // namespace torvel
