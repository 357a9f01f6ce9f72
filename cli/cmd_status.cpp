// torvelctl status: who the card is and what it receives, as the panel's status area shows it.
#include <cstdio>

#include "base/product_ids.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "control/device_status.h"

namespace torvel::cli {
namespace {

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof(text), format, values...);
  return text;
}

std::string FrameRateText(const SignalStatus& signal) {
  if (!signal.fractionalRate) return Format("%d fps", signal.frameRate);
  return Format("%d fps (%.3f)", signal.frameRate, signal.exactFrameRate());
}

std::string StatusText(const DeviceStatus& status) {
  const SignalStatus& signal = status.signal;
  std::string versions = status.fpgaVersion + " / " + status.displayPortVersion;
  if (status.xo3Version) versions += Format(" / %d", *status.xo3Version);
  std::string transfer = !status.isochronous ? "unknown" : *status.isochronous ? "isochronous" : "bulk";
  std::string text;
  auto line = [&](const char* label, const std::string& value) { text += Format("%-24s: %s\n", label, value.c_str()); };
  line("Manufacturer", status.manufacturer);
  line("Device Name", status.deviceName);
  line("Firmware Version", Format("%04d.%02d.%02d", status.firmwareYear, status.firmwareMonth, status.firmwareDay));
  line("FPGA / DP / XO3 Version", versions);
  line("Signal Status", signal.locked ? "Signal Lock" : "No Signal");
  line("Resolution", Format("%d x %d %c", signal.width, signal.height, signal.interlaced ? 'i' : 'p'));
  line("Frame Rate", FrameRateText(signal));
  line("HDCP Status", signal.hdcp ? "Yes" : "No");
  line("Vendor & Product ID", Format("%04X, %04X  (%s)", status.vendorId, status.productId,
                                     ModelName({status.vendorId, status.productId}).c_str()));
  line("Transfer Mode", transfer);
  return text;
}

nlohmann::json StatusDocument(const DeviceStatus& status) {
  const SignalStatus& signal = status.signal;
  return {
      {"manufacturer", status.manufacturer},
      {"device_name", status.deviceName},
      {"firmware_date", Format("%04d-%02d-%02d", status.firmwareYear, status.firmwareMonth, status.firmwareDay)},
      {"fpga_version", status.fpgaVersion},
      {"displayport_version", status.displayPortVersion},
      {"xo3_version", status.xo3Version ? nlohmann::json(*status.xo3Version) : nlohmann::json(nullptr)},
      {"signal_locked", signal.locked},
      {"width", signal.width},
      {"height", signal.height},
      {"interlaced", signal.interlaced},
      {"frame_rate", signal.frameRate},
      {"fractional_rate", signal.fractionalRate},
      {"exact_frame_rate", signal.exactFrameRate()},
      {"hdcp", signal.hdcp},
      {"vendor_id", status.vendorId},
      {"product_id", status.productId},
      {"model", ModelName({status.vendorId, status.productId})},
      {"transfer_mode", !status.isochronous ? nlohmann::json(nullptr)
                                            : nlohmann::json(*status.isochronous ? "iso" : "bulk")},
  };
}

}  // namespace

int RunStatus(Context& context, Args args) {
  if (!args.empty()) return context.Fail(kExitBadInput, "status takes no arguments");
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  DeviceStatus status = ReadDeviceStatus(*control);
  context.Print(StatusText(status), StatusDocument(status));
  return kExitOk;
}

}  // namespace torvel::cli
