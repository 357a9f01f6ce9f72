// torvelctl get SETTING / set SETTING VALUE: the card's settings by name, as one table.
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/device_session.h"
#include "control/register_map.h"

namespace torvel::cli {
namespace {

struct NamedValue {
  std::string_view name;
  int value;
};

using Setter = int (*)(MyUVCControl&, int);
using Getter = int (*)(MyUVCControl&, int&);  // null: the card cannot report the setting

struct Setting {
  std::string_view name;
  std::vector<NamedValue> names;  // words accepted besides numbers
  int minimum;
  int maximum;
  Setter set;
  Getter get;
  bool resetsCard = false;  // the card leaves the bus and returns after the write
};

template <ColorAttribute attribute>
Setting ColorSetting(std::string_view name) {
  return {name, {}, 0, 255,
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

std::vector<NamedValue> VideoInputNames() {
  std::vector<NamedValue> names;
  for (int index = 0; index < kVideoInputCount; ++index) names.push_back({kVideoInputs[index].name, index});
  return names;
}

std::vector<NamedValue> AudioInputNames() {
  std::vector<NamedValue> names;
  for (int value = 0; value < kAudioInputCount; ++value) names.push_back({kAudioInputs[value].name, value});
  return names;
}

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"audio-input", AudioInputNames(), 0, kAudioInputCount - 1,
       [](MyUVCControl& c, int v) { return c.SetAudioInput(v); },
       [](MyUVCControl& c, int& v) { return c.GetAudioInput(v); }},
      {"video-input", VideoInputNames(), 0, kVideoInputCount - 1,
       [](MyUVCControl& c, int v) { return c.SetVideoInput(v); }, nullptr},
      {"transfer-mode", {{"bulk", 0}, {"iso", 1}}, 0, 1, [](MyUVCControl& c, int v) { return c.SetTransferMode(v); },
       [](MyUVCControl& c, int& v) {
         bool isochronous = false;
         if (!c.GetTransferMode(isochronous)) return 0;
         v = isochronous ? 1 : 0;
         return 1;
       },
       true},
      {"osd", {{"off", 0}, {"on", 1}}, 0, 1,
       [](MyUVCControl& c, int v) { return v ? c.EnableOsd() : c.DisableOsd(); },
       [](MyUVCControl& c, int& v) { return c.GetOsdState(v); }},
      {"tone-mapping", {{"off", 0}, {"on", 1}}, 0, 1,
       [](MyUVCControl& c, int v) { return c.SetHdrToSdrToneMapping(v != 0); },
       ReadByte<&MyUVCControl::GetHdrToSdrToneMapping>},
      {"color-range", {{"even", 0}, {"expand", 1}, {"shrink", 2}}, 0, 2,
       [](MyUVCControl& c, int v) { return c.SetColorRange(v); }, ReadByte<&MyUVCControl::GetColorRange>},
      ColorSetting<ColorAttribute::Brightness>("brightness"),
      ColorSetting<ColorAttribute::Contrast>("contrast"),
      ColorSetting<ColorAttribute::Hue>("hue"),
      ColorSetting<ColorAttribute::Saturation>("saturation"),
      ColorSetting<ColorAttribute::Sharpness>("sharpness"),
      {"edid-mode", {{"default", 0}, {"passthrough", 1}, {"merged", 2}}, 0, 2,
       [](MyUVCControl& c, int v) { return c.SetEdidMode(v); }, ReadByte<&MyUVCControl::GetEdidMode>},
      {"pixel-format", {{"qsd", 0}, {"2si", 1}}, 0, 1,
       [](MyUVCControl& c, int v) { return c.SetNativePixelFormat(v); }, nullptr},
      {"deinterlace", {}, 0, 3, [](MyUVCControl& c, int v) { return c.SetDeinterlaceMode(v); }, nullptr},
  };
  return settings;
}

const Setting* FindSetting(std::string_view name) {
  for (const Setting& setting : Settings()) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

std::string SettingNames() {
  std::string names;
  for (const Setting& setting : Settings()) names += (names.empty() ? "" : ", ") + std::string(setting.name);
  return names;
}

std::optional<int> ParseValue(const Setting& setting, std::string_view text) {
  for (const NamedValue& named : setting.names) {
    if (named.name == text) return named.value;
  }
  std::optional<int> number = ParseDecimal(text);
  if (!number || *number < setting.minimum || *number > setting.maximum) return std::nullopt;
  return number;
}

std::string AcceptedValues(const Setting& setting) {
  std::string accepted;
  for (const NamedValue& named : setting.names) accepted += std::string(named.name) + ", ";
  return accepted + std::to_string(setting.minimum) + "-" + std::to_string(setting.maximum);
}

std::string NameOf(const Setting& setting, int value) {
  for (const NamedValue& named : setting.names) {
    if (named.value == value) return std::string(named.name);
  }
  return {};
}

nlohmann::json ValueDocument(const Setting& setting, int value) {
  std::string name = NameOf(setting, value);
  return {{"setting", setting.name}, {"value", value}, {"name", name.empty() ? nlohmann::json(nullptr) : nlohmann::json(name)}};
}

std::string ValueText(const Setting& setting, int value) {
  std::string name = NameOf(setting, value);
  return name.empty() ? std::to_string(value) + "\n" : name + " (" + std::to_string(value) + ")\n";
}

}  // namespace

int RunGet(Context& context, Args args) {
  if (args.size() != 1) return context.Fail(kExitBadInput, "usage: get SETTING (" + SettingNames() + ")");
  const Setting* setting = FindSetting(args[0]);
  if (!setting) return context.Fail(kExitBadInput, "unknown setting " + args[0] + " (" + SettingNames() + ")");
  if (!setting->get) {
    return context.Fail(kExitBadInput, args[0] + " is write-only: the card cannot report it");
  }
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  int value = -1;  // stays -1 when the card answers with a value outside the setting's range
  if (!setting->get(*control, value)) return context.Fail(kExitDeviceFailed, "the device refused to report " + args[0]);
  if (value < 0) return context.Fail(kExitDeviceFailed, "the device reported an unknown " + args[0]);
  context.Print(ValueText(*setting, value), ValueDocument(*setting, value));
  return kExitOk;
}

int RunSet(Context& context, Args args) {
  if (args.size() != 2) return context.Fail(kExitBadInput, "usage: set SETTING VALUE (" + SettingNames() + ")");
  const Setting* setting = FindSetting(args[0]);
  if (!setting) return context.Fail(kExitBadInput, "unknown setting " + args[0] + " (" + SettingNames() + ")");
  std::optional<int> value = ParseValue(*setting, args[1]);
  if (!value) return context.Fail(kExitBadInput, args[0] + " takes " + AcceptedValues(*setting) + ", not " + args[1]);
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  if (!setting->set(*control, *value) || !control->BusyReason().empty()) {
    return context.Fail(kExitDeviceFailed, BusyOr(*control, "the device refused " + args[0] + " " + args[1]));
  }
  if (setting->resetsCard && !WaitForCardToReturn(context, *control)) {
    return context.Fail(kExitDeviceFailed, args[0] + " set, but the card did not come back after its reset");
  }
  context.Print(std::string(setting->name) + " = " + ValueText(*setting, *value), ValueDocument(*setting, *value));
  return kExitOk;
}

}  // namespace torvel::cli
