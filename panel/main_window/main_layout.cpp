// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/main_layout.h"

#include <array>

namespace torvel::panel {
namespace {

using namespace main_window;
using K = ItemKind;

constexpr auto kItems = std::to_array<TemplateItem>({
    // Status panel: left block of captions and values, then right block; a value is named by its caption.
    {kManufacturerLabel, K::ColouredLabel, "Manufacturer", {127, 31, 65, 9}},
    {kFirmwareLabel, K::ColouredLabel, "Firmware Version", {127, 47, 65, 9}},
    {kSignalLabel, K::ColouredLabel, "Signal Status", {127, 63, 65, 9}},
    {kResolutionLabel, K::ColouredLabel, "Resolution", {127, 78, 65, 9}},
    {kSampleRateLabel, K::ColouredLabel, "Audio Sample Rate", {127, 94, 65, 9}},
    {kManufacturerValue, K::ColouredLabel, ": Unknown", {196, 31, 56, 9}, 0, kManufacturerLabel},
    {kFirmwareValue, K::ColouredLabel, ": 00.00.00.00", {196, 47, 56, 9}, 0, kFirmwareLabel},
    {kSignalValue, K::ColouredLabel, ": No Signal", {196, 63, 56, 9}, 0, kSignalLabel},
    {kResolutionValue, K::ColouredLabel, ": No Signal", {196, 78, 56, 9}, 0, kResolutionLabel},
    {kSampleRateValue, K::ColouredLabel, ": No Signal", {196, 94, 56, 9}, 0, kSampleRateLabel},
    {kDeviceNameLabel, K::ColouredLabel, "Device Name", {255, 31, 65, 9}},
    {kVersionsLabel, K::ColouredLabel, "FPGA / DP / XO3 Version", {255, 47, 65, 9}},
    {kIdsLabel, K::ColouredLabel, "Vendor & Product ID", {255, 63, 65, 9}},
    {kHdcpLabel, K::ColouredLabel, "HDCP Status", {255, 78, 65, 9}},
    {kFrameRateLabel, K::ColouredLabel, "Frame Rate", {255, 94, 65, 9}},
    {kDeviceNameValue, K::ColouredLabel, ": Unknown", {328, 31, 65, 9}, 0, kDeviceNameLabel},
    {kVersionsValue, K::ColouredLabel, ": 00", {328, 47, 65, 9}, 0, kVersionsLabel},
    {kIdsValue, K::ColouredLabel, ": No Signal", {328, 63, 65, 9}, 0, kIdsLabel},
    {kHdcpValue, K::ColouredLabel, ": No", {328, 78, 65, 9}, 0, kHdcpLabel},
    {kFrameRateValue, K::ColouredLabel, ": No Signal", {328, 94, 65, 9}, 0, kFrameRateLabel},
    {kDevicePictureControl, K::Custom, "Device picture", {14, 41, 0, 0}},
    // Video input.
    {kVideoHdmi, K::Radio, "HDMI", {13, 122, 29, 12}, kVideoGroup},
    {kVideoDvi, K::Radio, "DVI-D", {46, 122, 29, 12}, kVideoGroup},
    {kVideoComponent, K::Radio, "COMPONENT", {81, 122, 53, 12}, kVideoGroup},
    {kVideoVga, K::Radio, "VGA", {139, 122, 23, 12}, kVideoGroup},
    {kVideoSdi, K::Radio, "SDI", {171, 122, 22, 12}, kVideoGroup},
    {kVideoComposite, K::Radio, "COMPOSITE", {199, 122, 49, 12}, kVideoGroup},
    {kVideoSVideo, K::Radio, "S-VIDEO", {254, 122, 36, 12}, kVideoGroup},
    {kVideoDisplayPort, K::Radio, "DisplayPort", {296, 122, 50, 12}, kVideoGroup},
    {kVideoAuto, K::Radio, "Auto", {349, 122, 30, 12}, kVideoGroup},
    // Audio input.
    {kAudioHdmi, K::Radio, "HDMI", {13, 156, 33, 12}, kAudioGroup},
    {kAudioHdmiLineIn, K::Radio, "HDMI + Line-in", {50, 156, 57, 12}, kAudioGroup},
    {kAudioHdmiMic, K::Radio, "HDMI + Mic", {115, 156, 45, 12}, kAudioGroup},
    {kAudioLineIn, K::Radio, "Line-in", {170, 156, 31, 12}, kAudioGroup},
    {kAudioMic, K::Radio, "Mic", {212, 156, 22, 12}, kAudioGroup},
    // Transfer mode.
    {kIsochronous, K::Radio, "Isochronous", {309, 156, 55, 12}, kTransferGroup},
    {kBulk, K::Radio, "Bulk", {367, 156, 31, 12}, kTransferGroup},
    // Card selector: UVC 1 and 2 start disabled, 3 and 4 hidden.
    {kUvc1, K::Radio, "UVC 1", {61, 181, 31, 12}, kUvcGroup, 0, false},
    {kUvc2, K::Radio, "UVC 2", {95, 181, 30, 12}, kUvcGroup, 0, false},
    {kUvc3, K::Radio, "UVC 3", {126, 181, 30, 12}, kUvcGroup, 0, true, false},
    {kUvc4, K::Radio, "UVC 4", {163, 181, 30, 12}, kUvcGroup, 0, true, false},
    {kPreviewId, K::Custom, "Preview", {15, 205, 370, 204}},
    // Placed in pixels once the template is laid out.
    {kMinimiseButton, K::Custom, "Minimise", {}},
    {kCloseButton, K::Custom, "Close", {}},
    {kResetDeviceButton, K::Custom, "Reset Device", {}},
    {kUpdateFirmwareButton, K::Custom, "Update Firmware", {}},
    {kOsdButton, K::Custom, "OSD", {}},
    {kSaveSettingButton, K::Custom, "SAVE SETTING", {}},
    {kLeftLevelBar, K::Custom, "Left level", {}},
    {kRightLevelBar, K::Custom, "Right level", {}},
});

constexpr auto kIconButtons = std::to_array<IconButtonSpec>({
    {kMinimiseButton, 136, {767, 0}, {16, 16}, nullptr},
    {kCloseButton, 135, {784, 0}, {16, 16}, nullptr},
    {kResetDeviceButton, 134, {10, 405}, {32, 32}, "Reset Device"},
    {kUpdateFirmwareButton, 133, {44, 405}, {32, 32}, "Update Firmware"},
    {kOsdButton, 142, {78, 405}, {32, 32}, "OSD"},
    {kSaveSettingButton, 139, {766, 405}, {24, 24}, "SAVE SETTING"},
});

}  // namespace

DialogSpec MainDialog() { return {QSize(485, 419), TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, kItems}; }

std::span<const IconButtonSpec> MainIconButtons() { return kIconButtons; }

const std::vector<FrameSpec>& MainFrames() {
  static const std::vector<FrameSpec> frames = {
      {nullptr, {kDevicePictureControl, kManufacturerLabel, kFirmwareLabel, kSignalLabel, kResolutionLabel,
                 kSampleRateLabel,      kManufacturerValue, kFirmwareValue, kSignalValue, kResolutionValue,
                 kSampleRateValue,      kDeviceNameLabel,   kVersionsLabel, kIdsLabel,    kHdcpLabel,
                 kFrameRateLabel,       kDeviceNameValue,   kVersionsValue, kIdsValue,    kHdcpValue,
                 kFrameRateValue}},
      {"Video Input",
       {kVideoHdmi, kVideoDvi, kVideoComponent, kVideoVga, kVideoSdi, kVideoComposite, kVideoSVideo, kVideoDisplayPort,
        kVideoAuto}},
      {"Audio Input", {kAudioHdmi, kAudioHdmiLineIn, kAudioHdmiMic, kAudioLineIn, kAudioMic}},
      {"Data Transfer Pipe", {kIsochronous, kBulk}},
      {"Preview", {kPreviewId, kLeftLevelBar, kRightLevelBar}},
  };
  return frames;
}

QString StatusValueName(int valueId, const QString& shown) {
  for (const TemplateItem& value : kItems) {
    if (value.id != valueId || value.namedBy == 0) continue;
    for (const TemplateItem& caption : kItems) {
      if (caption.id == value.namedBy) return QString::fromUtf8(caption.text) + shown;
    }
  }
  return shown;
}

bool IsStatusCaption(const TemplateItem& item) { return item.kind == ItemKind::ColouredLabel && item.namedBy == 0; }

}  // namespace torvel::panel
