// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl get SETTING / set SETTING VALUE: the card's settings by name, from the shared catalogue.
#include <optional>

#include "cli/card_selection.h"
#include "cli/commands.h"
#include "control/settings_catalogue.h"

namespace torvel::cli {
namespace {

nlohmann::json ValueDocument(const Setting& setting, int value) {
  std::string word = SettingWordOf(setting, value);
  return {{"setting", setting.name},
          {"value", value},
          {"name", word.empty() ? nlohmann::json(nullptr) : nlohmann::json(word)}};
}

std::string ValueText(const Setting& setting, int value) {
  std::string word = SettingWordOf(setting, value);
  return word.empty() ? std::to_string(value) + "\n" : word + " (" + std::to_string(value) + ")\n";
}

}  // namespace

int RunGet(Context& context, Args args) {
  if (args.size() != 1) return context.Usage("get", "get takes one setting: " + SettingNames());
  const Setting* setting = FindSetting(args[0]);
  if (!setting) return context.Fail(kExitBadInput, "unknown setting " + args[0] + " (" + SettingNames() + ")");
  if (!setting->readable()) return context.Fail(kExitBadInput, args[0] + " is write-only: the card cannot report it");
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  int value = 0;
  if (!ReadSetting(*control, *setting, value)) {
    return context.Fail(kExitDeviceFailed, FailureText(*control, "get " + args[0]));
  }
  context.Print(ValueText(*setting, value), ValueDocument(*setting, value));
  return kExitOk;
}

int RunSet(Context& context, Args args) {
  if (args.size() != 2) return context.Usage("set", "set takes a setting and its value");
  const Setting* setting = FindSetting(args[0]);
  if (!setting) return context.Fail(kExitBadInput, "unknown setting " + args[0] + " (" + SettingNames() + ")");
  std::optional<int> value = ParseSettingValue(*setting, args[1]);
  if (!value) return context.Fail(kExitBadInput, args[0] + " takes " + AcceptedValues(*setting) + ", not " + args[1]);
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  // A refused reset after the write reports no failure of its own, so the refusal is looked at too.
  if (!WriteSetting(*control, *setting, *value) || !control->BusyReason().empty()) {
    return context.Fail(kExitDeviceFailed, FailureText(*control, "set " + args[0] + " " + args[1]));
  }
  if (setting->resetsCard && !WaitForCardToReturn(context, *control)) {
    return context.Fail(kExitDeviceFailed, args[0] + " set, but the card did not come back after its reset");
  }
  context.Print(std::string(setting->name) + " = " + ValueText(*setting, *value), ValueDocument(*setting, *value));
  return kExitOk;
}

}  // namespace torvel::cli
