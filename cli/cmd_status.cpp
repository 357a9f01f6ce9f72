// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl status: who the card is and what it receives, as the panel's status area shows it. A
// value the card did not answer is shown as "?" (null in JSON) and the command exits 1 naming it,
// with the reason of each unanswered read below the values.
#include <cstdio>

#include "base/product_ids.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "control/device_status.h"

namespace torvel::cli {
namespace {

constexpr const char* kUnknown = "?";

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof(text), format, values...);
  return text;
}

// The text of a value, or "?" when the card did not give it.
template <class Value, class Show>
std::string TextOf(const std::optional<Value>& value, Show show) {
  return value ? show(*value) : kUnknown;
}

// The JSON of a value, or null when the card did not give it.
template <class Value, class Show>
nlohmann::json JsonOf(const std::optional<Value>& value, Show show) {
  return value ? nlohmann::json(show(*value)) : nlohmann::json(nullptr);
}

const auto kSame = [](const auto& value) { return value; };

std::string FrameRateText(const SignalStatus& signal) {
  if (!signal.fractionalRate) return Format("%d fps", signal.frameRate);
  return Format("%d fps (%.3f)", signal.frameRate, signal.exactFrameRate());
}

std::string DateText(const FirmwareVersion& firmware, const char* format) {
  return Format(format, firmware.year, firmware.month, firmware.day);
}

std::vector<std::string> FailedNames(const DeviceStatus& status) {
  std::vector<std::string> names;
  for (const FailedRead& read : status.failedReads) names.push_back(read.name);
  return names;
}

nlohmann::json FailureReasons(const DeviceStatus& status) {
  nlohmann::json reasons = nlohmann::json::object();
  for (const FailedRead& read : status.failedReads) reasons[read.name] = read.reason;
  return reasons;
}

std::string StatusText(const DeviceStatus& status) {
  const std::optional<SignalStatus>& signal = status.signal;
  auto fromSignal = [&](auto show) { return TextOf(signal, show); };
  std::string versions = TextOf(status.firmware, [](const FirmwareVersion& f) { return f.fpga; }) + " / " +
                         TextOf(status.displayPortVersion, kSame);
  if (status.carriesXo3) versions += " / " + TextOf(status.xo3Version, [](int v) { return std::to_string(v); });
  std::string text;
  auto line = [&](const char* label, const std::string& value) { text += Format("%-24s: %s\n", label, value.c_str()); };
  line("Manufacturer", TextOf(status.manufacturer, kSame));
  line("Device Name", TextOf(status.deviceName, kSame));
  line("Firmware Version",
       TextOf(status.firmware, [](const FirmwareVersion& f) { return DateText(f, "%04d.%02d.%02d"); }));
  line("FPGA / DP / XO3 Version", versions);
  line("Signal Status", fromSignal([](const SignalStatus& s) { return s.locked ? "Signal Lock" : "No Signal"; }));
  line("Resolution", fromSignal([](const SignalStatus& s) {
         return Format("%d x %d %c", s.width, s.height, s.interlaced ? 'i' : 'p');
       }));
  line("Frame Rate", fromSignal(FrameRateText));
  line("HDCP Status", fromSignal([](const SignalStatus& s) { return s.hdcp ? "Yes" : "No"; }));
  line("Vendor & Product ID", Format("%04X, %04X  (%s)", status.vendorId, status.productId,
                                     ModelName({status.vendorId, status.productId}).c_str()));
  line("Transfer Mode", TextOf(status.isochronous, [](bool iso) { return iso ? "isochronous" : "bulk"; }));
  return text;
}

nlohmann::json StatusDocument(const DeviceStatus& status) {
  const std::optional<SignalStatus>& signal = status.signal;
  auto fromSignal = [&](auto show) { return JsonOf(signal, show); };
  return {
      {"manufacturer", JsonOf(status.manufacturer, kSame)},
      {"device_name", JsonOf(status.deviceName, kSame)},
      {"firmware_date",
       JsonOf(status.firmware, [](const FirmwareVersion& f) { return DateText(f, "%04d-%02d-%02d"); })},
      {"fpga_version", JsonOf(status.firmware, [](const FirmwareVersion& f) { return f.fpga; })},
      {"displayport_version", JsonOf(status.displayPortVersion, kSame)},
      {"xo3_version", JsonOf(status.xo3Version, kSame)},
      {"signal_locked", fromSignal([](const SignalStatus& s) { return s.locked; })},
      {"width", fromSignal([](const SignalStatus& s) { return s.width; })},
      {"height", fromSignal([](const SignalStatus& s) { return s.height; })},
      {"interlaced", fromSignal([](const SignalStatus& s) { return s.interlaced; })},
      {"frame_rate", fromSignal([](const SignalStatus& s) { return s.frameRate; })},
      {"fractional_rate", fromSignal([](const SignalStatus& s) { return s.fractionalRate; })},
      {"exact_frame_rate", fromSignal([](const SignalStatus& s) { return s.exactFrameRate(); })},
      {"hdcp", fromSignal([](const SignalStatus& s) { return s.hdcp; })},
      {"vendor_id", status.vendorId},
      {"product_id", status.productId},
      {"model", ModelName({status.vendorId, status.productId})},
      {"transfer_mode", JsonOf(status.isochronous, [](bool iso) { return iso ? "iso" : "bulk"; })},
      {"failed_reads", FailedNames(status)},
      {"failure_reasons", FailureReasons(status)},
  };
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// Why each unanswered read failed, below the values: "  signal status: read register 0x00 of 0x55: …".
std::string ReasonsText(const DeviceStatus& status) {
  std::string text = "Unanswered reads:\n";
  for (const FailedRead& read : status.failedReads) text += "  " + read.name + ": " + read.reason + "\n";
  return text;
}

}  // namespace

int RunStatus(Context& context, Args args) {
  if (!args.empty()) return context.Fail(kExitBadInput, "status takes no arguments");
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  DeviceStatus status = ReadDeviceStatus(*control);
  nlohmann::json document = StatusDocument(status);
  if (status.failedReads.empty()) {
    context.Print(StatusText(status), document);
    return kExitOk;
  }
  // What did arrive is still shown; the reads that failed are named once, in the same document.
  std::string reason =
      "the card did not answer every read (shown as " + std::string(kUnknown) + "): " + Joined(FailedNames(status));
  document["error"] = reason;
  document["exit"] = kExitDeviceFailed;
  context.Print(StatusText(status) + ReasonsText(status), document);
  if (!context.json) context.Fail(kExitDeviceFailed, reason);
  return kExitDeviceFailed;
}

}  // namespace torvel::cli
