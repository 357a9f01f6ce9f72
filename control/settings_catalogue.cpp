// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/settings_catalogue.h"

#include <charconv>

#include "control/my_uvc_control.h"

namespace torvel {
namespace {

template <ColorAttribute attribute>
Setting ColorSetting(std::string_view name) {
  return {name,
          {},
          kColorAttributeValues.low,
          kColorAttributeValues.high,
          [](MyUVCControl& c, int v) { return c.SetColorAttribute(attribute, static_cast<std::uint8_t>(v)); },
          [](MyUVCControl& c, int& v) {
            std::uint8_t byte = 0;
            if (!c.GetColorAttribute(attribute, byte)) return 0;
            v = byte;
            return 1;
          }};
}

template <int (MyUVCControl::*read)(std::uint8_t&)>
int ReadByte(MyUVCControl& control, int& value) {
  std::uint8_t byte = 0;
  if (!(control.*read)(byte)) return 0;
  value = byte;
  return 1;
}

int ReadTransferMode(MyUVCControl& control, int& value) {
  bool isochronous = false;
  if (!control.GetTransferMode(isochronous)) return 0;
  value = isochronous ? 1 : 0;
  return 1;
}

std::vector<SettingWord> VideoInputWords() {
  std::vector<SettingWord> words;
  for (int index = 0; index < kVideoInputCount; ++index) words.push_back({kVideoInputs[index].name, index});
  return words;
}

std::vector<SettingWord> AudioInputWords() {
  std::vector<SettingWord> words;
  for (int value = 0; value < kAudioInputCount; ++value) words.push_back({kAudioInputs[value].name, value});
  return words;
}

const std::vector<Setting>& Catalogue() {
  static const std::vector<Setting> settings = {
      {"audio-input", AudioInputWords(), kAudioInputValues.low, kAudioInputValues.high,
       [](MyUVCControl& c, int v) { return c.SetAudioInput(v); },
       [](MyUVCControl& c, int& v) { return c.GetAudioInput(v); }},
      {"video-input", VideoInputWords(), kVideoInputValues.low, kVideoInputValues.high,
       [](MyUVCControl& c, int v) { return c.SetVideoInput(v); }, nullptr},
      {"transfer-mode",
       {{"bulk", 0}, {"iso", 1}},
       kTransferModes.low,
       kTransferModes.high,
       [](MyUVCControl& c, int v) { return c.SetTransferMode(v); },
       ReadTransferMode,
       true},
      {"osd",
       {{"off", 0}, {"on", 1}},
       kOnOffValues.low,
       kOnOffValues.high,
       [](MyUVCControl& c, int v) { return v ? c.EnableOsd() : c.DisableOsd(); },
       [](MyUVCControl& c, int& v) { return c.GetOsdState(v); }},
      {"tone-mapping",
       {{"off", 0}, {"on", 1}},
       kOnOffValues.low,
       kOnOffValues.high,
       [](MyUVCControl& c, int v) { return c.SetHdrToSdrToneMapping(v != 0); },
       ReadByte<&MyUVCControl::GetHdrToSdrToneMapping>},
      {"color-range",
       {{"even", 0}, {"expand", 1}, {"shrink", 2}},
       kColorRanges.low,
       kColorRanges.high,
       [](MyUVCControl& c, int v) { return c.SetColorRange(v); },
       ReadByte<&MyUVCControl::GetColorRange>},
      ColorSetting<ColorAttribute::Brightness>("brightness"),
      ColorSetting<ColorAttribute::Contrast>("contrast"),
      ColorSetting<ColorAttribute::Hue>("hue"),
      ColorSetting<ColorAttribute::Saturation>("saturation"),
      ColorSetting<ColorAttribute::Sharpness>("sharpness"),
      {"edid-mode",
       {{"default", 0}, {"passthrough", 1}, {"merged", 2}},
       kEdidModes.low,
       kEdidModes.high,
       [](MyUVCControl& c, int v) { return c.SetEdidMode(v); },
       ReadByte<&MyUVCControl::GetEdidMode>},
      {"pixel-format",
       {{"qsd", 0}, {"2si", 1}},
       kNativePixelFormats.low,
       kNativePixelFormats.high,
       [](MyUVCControl& c, int v) { return c.SetNativePixelFormat(v); },
       nullptr},
      {"deinterlace",
       {},
       kDeinterlaceModes.low,
       kDeinterlaceModes.high,
       [](MyUVCControl& c, int v) { return c.SetDeinterlaceMode(v); },
       nullptr},
  };
  return settings;
}

std::string RangeText(const Setting& setting) {
  return std::to_string(setting.minimum) + "-" + std::to_string(setting.maximum);
}

}  // namespace

std::span<const Setting> SettingsCatalogue() { return Catalogue(); }

const Setting* FindSetting(std::string_view name) {
  for (const Setting& setting : Catalogue()) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

std::string SettingNames() {
  std::string names;
  for (const Setting& setting : Catalogue()) names += (names.empty() ? "" : ", ") + std::string(setting.name);
  return names;
}

std::optional<int> ParseSettingValue(const Setting& setting, std::string_view text) {
  for (const SettingWord& word : setting.words) {
    if (word.word == text) return word.value;
  }
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (number < setting.minimum || number > setting.maximum) return std::nullopt;
  return number;
}

std::string SettingWordOf(const Setting& setting, int value) {
  for (const SettingWord& word : setting.words) {
    if (word.value == value) return std::string(word.word);
  }
  return {};
}

std::string AcceptedValues(const Setting& setting) {
  std::string accepted;
  for (const SettingWord& word : setting.words) accepted += std::string(word.word) + ", ";
  return accepted + RangeText(setting);
}

int ReadSetting(MyUVCControl& control, const Setting& setting, int& value) {
  if (!setting.readable()) {
    control.NoteFailure(Status::Failure(StatusKind::InvalidInput,
                                        std::string(setting.name) + " is write-only: the card cannot report it"));
    return 0;
  }
  // Some getters leave the value alone when the card answers outside the setting's values. Other
  // registers are shared (tone mapping holds the deinterlace mode too), so their byte is shown as is.
  int read = -1;
  if (!setting.get(control, read)) return 0;
  if (read < 0) {
    control.NoteFailure(
        Status::Failure(std::string(setting.name) + ": the card reported a value outside " + RangeText(setting)));
    return 0;
  }
  value = read;
  return 1;
}

int WriteSetting(MyUVCControl& control, const Setting& setting, int value) {
  if (value < setting.minimum || value > setting.maximum) {
    control.NoteFailure(Status::Failure(
        StatusKind::InvalidInput,
        std::string(setting.name) + ": " + std::to_string(value) + " is outside " + RangeText(setting)));
    return 0;
  }
  return setting.set(control, value);
}

nlohmann::json SettingValueJson(const Setting& setting, int value) {
  std::string word = SettingWordOf(setting, value);
  return word.empty() ? nlohmann::json(value) : nlohmann::json(word);
}

nlohmann::json ReportedSettings(MyUVCControl& control) {
  nlohmann::json settings = nlohmann::json::object();
  for (const Setting& setting : SettingsCatalogue()) {
    if (!setting.readable()) continue;
    int value = 0;
    std::string name(setting.name);
    if (!ReadSetting(control, setting, value)) {
      settings[name] = nullptr;
      continue;
    }
    settings[name] = SettingValueJson(setting, value);
  }
  return settings;
}

}  // namespace torvel
