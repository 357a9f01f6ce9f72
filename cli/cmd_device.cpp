// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl save | reset | tonemap | serial | filter-name: the card's one-shot commands and stored texts.
#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>

#include "cli/card_selection.h"
#include "cli/commands.h"
#include "control/bridge/register_map.h"
#include "control/capture/filter_name.h"
#include "platform/media_devices.h"

namespace torvel::cli {
namespace {

enum class Resets { No, Yes };

// Opens the selected card and runs one command on it; exit 1 naming the command (`failure`) and the
// reason when the card refuses.
// A command that resets the card (`done` then ends with the reset) returns once the card is back on
// the bus, and says whether it came back.
template <class Operation>
int OnDevice(Context& context, const std::string& done, const std::string& failure, Operation operation,
             Resets resets = Resets::No) {
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  // A refused reset reports no failure of its own, so the refusal is looked at either way.
  if (!operation(*control) || !control->BusyReason().empty()) {
    return context.Fail(kExitDeviceFailed, FailureText(*control, failure));
  }
  std::string result = done;
  if (resets == Resets::Yes) {
    if (!WaitForCardToReturn(context, *control)) {
      return context.Fail(kExitDeviceFailed, done + ", but it has not come back on the bus");
    }
    result += " and is back on the bus";
  }
  context.Print(result + "\n", {{"done", result}});
  return kExitOk;
}

bool IsSerialNumber(const std::string& text) {
  return text.size() == kSerialNumberLength &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The name the card's capture device of `category` shows up under on the host now: the stored filter
// name once the card has been reset after a commit. An audio device's numbering (", Analog WaveIn
// (#01)") is not part of the name.
int ReadFilterName(Context& context, MediaCategory category, const std::string& which) {
  int exitCode = kExitOk;
  std::optional<ListedCard> device = SelectedDevice(context, exitCode);
  if (!device) return exitCode;
  MediaDevices* media = context.platform().mediaDevices.get();
  std::string usbDevice = media == nullptr || device->hidPath.empty() ? "" : media->UsbDeviceOf(device->hidPath);
  for (const MediaDevice& found : usbDevice.empty() ? std::vector<MediaDevice>{} : media->List(category)) {
    if (found.usbDevice != usbDevice) continue;
    std::string name = found.friendlyName.substr(0, found.friendlyName.find(", Analog WaveIn (#"));
    context.Print(name + "\n", {{"device", which}, {"name", name}});
    return kExitOk;
  }
  return context.Fail(kExitDeviceFailed, "the card's " + which + " capture device was not found on the host");
}

}  // namespace

int RunSave(Context& context, Args args) {
  if (!args.empty()) return context.Fail(kExitBadInput, "save takes no arguments");
  return OnDevice(context, "settings saved in the card", "save", [](MyUVCControl& c) { return c.SaveSetting(); });
}

int RunReset(Context& context, Args args) {
  if (!args.empty()) return context.Fail(kExitBadInput, "reset takes no arguments");
  return OnDevice(
      context, "the card was reset", "reset",
      [](MyUVCControl& c) {
        if (!c.ReopenHid()) return 0;
        c.ResetDevice();
        return 1;
      },
      Resets::Yes);
}

int RunToneMap(Context& context, Args args) {
  if (args.size() != 1 || (args[0] != "identity" && args[0] != "inverted")) {
    return context.Usage("tonemap", "tonemap takes identity or inverted");
  }
  std::array<std::int16_t, kToneMapEntries> table{};
  std::iota(table.begin(), table.end(), 0);
  if (args[0] == "inverted") std::reverse(table.begin(), table.end());
  return OnDevice(context, args[0] + " tone map written", "tonemap " + args[0],
                  [&](MyUVCControl& c) { return c.WriteToneMappingTable(table); });
}

int RunSerial(Context& context, Args args) {
  if (args.size() == 1 && args[0] == "clear") {
    return OnDevice(context, "serial number cleared", "serial clear",
                    [](MyUVCControl& c) { return c.ClearSerialNumber(); });
  }
  if (args.size() != 2 || args[0] != "set") return context.Usage("serial");
  if (!IsSerialNumber(args[1])) {
    return context.Fail(kExitBadInput, "a serial number is exactly 8 letters or digits, not '" + args[1] + "'");
  }
  return OnDevice(context, "serial number set to " + args[1] + " (the card shows it after its next reset)",
                  "serial set " + args[1], [&](MyUVCControl& c) { return c.SetSerialNumber(args[1]); });
}

int RunFilterName(Context& context, Args args) {
  if (args.size() == 1 && args[0] == "commit") {
    return OnDevice(
        context, "capture filter names stored in flash; the card was reset", "filter-name commit",
        [](MyUVCControl& c) { return c.UpdateCaptureFilterNameToFlash(); }, Resets::Yes);
  }
  bool video = !args.empty() && args[0] == "video";
  bool audio = !args.empty() && args[0] == "audio";
  if (!video && !audio) {
    return context.Usage("filter-name", args.empty() ? "filter-name needs video, audio or commit"
                                                     : "not a capture device: " + args[0] + " (video or audio)");
  }
  std::string which = video ? "video" : "audio";
  if (args.size() == 2 && args[1] == "get") {
    return ReadFilterName(context, video ? MediaCategory::Video : MediaCategory::Audio, which);
  }
  if (args.size() == 2 && args[1] == "clear") {
    return OnDevice(
        context, which + " capture filter name cleared", "filter-name " + which + " clear",
        [&](MyUVCControl& c) { return video ? c.ClearVideoCaptureFilterName() : c.ClearAudioCaptureFilterName(); });
  }
  if (args.size() != 3 || args[1] != "set") return context.Usage("filter-name");
  const std::string& name = args[2];
  if (std::string problem = FilterNameProblem(name); !problem.empty()) return context.Fail(kExitBadInput, problem);
  return OnDevice(
      context, which + " capture filter name set (filter-name commit stores it)", "filter-name " + which + " set",
      [&](MyUVCControl& c) { return video ? c.SetVideoCaptureFilterName(name) : c.SetAudioCaptureFilterName(name); });
}

}  // namespace torvel::cli
