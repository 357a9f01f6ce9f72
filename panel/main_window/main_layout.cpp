// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_texts.h"

#include <array>

namespace torvel::panel {
namespace {

using namespace main_window;
using K = ItemKind;

constexpr auto kItems = std::to_array<TemplateItem>({
    // Status panel: left block of captions and values, then right block; a value is named by its caption.
    {kManufacturerLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Manufacturer"), {127, 31, 65, 9}},
    {kFirmwareLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Firmware Version"), {127, 47, 65, 9}},
    {kSignalLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Signal Status"), {127, 63, 65, 9}},
    {kResolutionLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Resolution"), {127, 78, 65, 9}},
    {kSampleRateLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Audio Sample Rate"), {127, 94, 65, 9}},
    {kManufacturerValue,
     K::ColouredLabel,
     QT_TRANSLATE_NOOP("MainWindow", ": Unknown"),
     {196, 31, 56, 9},
     0,
     kManufacturerLabel},
    {kFirmwareValue,
     K::ColouredLabel,
     QT_TRANSLATE_NOOP("MainWindow", ": 00.00.00.00"),
     {196, 47, 56, 9},
     0,
     kFirmwareLabel},
    {kSignalValue, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", ": No Signal"), {196, 63, 56, 9}, 0, kSignalLabel},
    {kResolutionValue,
     K::ColouredLabel,
     QT_TRANSLATE_NOOP("MainWindow", ": No Signal"),
     {196, 78, 56, 9},
     0,
     kResolutionLabel},
    {kSampleRateValue,
     K::ColouredLabel,
     QT_TRANSLATE_NOOP("MainWindow", ": No Signal"),
     {196, 94, 56, 9},
     0,
     kSampleRateLabel},
    {kDeviceNameLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Device Name"), {255, 31, 65, 9}},
    {kVersionsLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "FPGA / DP / XO3 Version"), {255, 47, 65, 9}},
    {kIdsLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Vendor & Product ID"), {255, 63, 65, 9}},
    {kHdcpLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "HDCP Status"), {255, 78, 65, 9}},
    {kFrameRateLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", "Frame Rate"), {255, 94, 65, 9}},
    {kDeviceNameValue,
     K::ColouredLabel,
     QT_TRANSLATE_NOOP("MainWindow", ": Unknown"),
     {328, 31, 65, 9},
     0,
     kDeviceNameLabel},
    {kVersionsValue, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", ": 00"), {328, 47, 65, 9}, 0, kVersionsLabel},
    {kIdsValue, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", ": No Signal"), {328, 63, 65, 9}, 0, kIdsLabel},
    {kHdcpValue, K::ColouredLabel, QT_TRANSLATE_NOOP("MainWindow", ": No"), {328, 78, 65, 9}, 0, kHdcpLabel},
    {kFrameRateValue,
     K::ColouredLabel,
     QT_TRANSLATE_NOOP("MainWindow", ": No Signal"),
     {328, 94, 65, 9},
     0,
     kFrameRateLabel},
    {kDevicePictureControl, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Device picture"), {14, 41, 0, 0}},
    // Video input.
    {kVideoHdmi, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "HDMI"), {13, 122, 29, 12}, kVideoGroup},
    {kVideoDvi, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "DVI-D"), {46, 122, 29, 12}, kVideoGroup},
    {kVideoComponent, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "COMPONENT"), {81, 122, 53, 12}, kVideoGroup},
    {kVideoVga, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "VGA"), {139, 122, 23, 12}, kVideoGroup},
    {kVideoSdi, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "SDI"), {171, 122, 22, 12}, kVideoGroup},
    {kVideoComposite, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "COMPOSITE"), {199, 122, 49, 12}, kVideoGroup},
    {kVideoSVideo, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "S-VIDEO"), {254, 122, 36, 12}, kVideoGroup},
    {kVideoDisplayPort, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "DisplayPort"), {296, 122, 50, 12}, kVideoGroup},
    {kVideoAuto, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "Auto"), {349, 122, 30, 12}, kVideoGroup},
    // Audio input.
    {kAudioHdmi, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "HDMI"), {13, 156, 33, 12}, kAudioGroup},
    {kAudioHdmiLineIn, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "HDMI + Line-in"), {50, 156, 57, 12}, kAudioGroup},
    {kAudioHdmiMic, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "HDMI + Mic"), {115, 156, 45, 12}, kAudioGroup},
    {kAudioLineIn, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "Line-in"), {170, 156, 31, 12}, kAudioGroup},
    {kAudioMic, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "Mic"), {212, 156, 22, 12}, kAudioGroup},
    // Transfer mode.
    {kIsochronous, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "Isochronous"), {309, 156, 55, 12}, kTransferGroup},
    {kBulk, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "Bulk"), {367, 156, 31, 12}, kTransferGroup},
    // Card selector: UVC 1 and 2 start disabled, 3 and 4 hidden.
    {kUvc1, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "UVC 1"), {61, 181, 31, 12}, kUvcGroup, 0, false},
    {kUvc2, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "UVC 2"), {95, 181, 30, 12}, kUvcGroup, 0, false},
    {kUvc3, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "UVC 3"), {126, 181, 30, 12}, kUvcGroup, 0, true, false},
    {kUvc4, K::Radio, QT_TRANSLATE_NOOP("MainWindow", "UVC 4"), {163, 181, 30, 12}, kUvcGroup, 0, true, false},
    {kPreviewId, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Preview"), {15, 205, 370, 204}},
    // Placed in pixels once the template is laid out.
    {kMinimiseButton, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Minimise"), {}},
    {kCloseButton, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Close"), {}},
    {kResetDeviceButton, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Reset Device"), {}},
    {kUpdateFirmwareButton, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Update Firmware"), {}},
    {kOsdButton, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "OSD"), {}},
    {kSaveSettingButton, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "SAVE SETTING"), {}},
    {kLeftLevelBar, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Left level"), {}},
    {kRightLevelBar, K::Custom, QT_TRANSLATE_NOOP("MainWindow", "Right level"), {}},
});

constexpr auto kIconButtons = std::to_array<IconButtonSpec>({
    {kMinimiseButton, 136, {767, 0}, {16, 16}, nullptr},
    {kCloseButton, 135, {784, 0}, {16, 16}, nullptr},
    {kResetDeviceButton, 134, {10, 405}, {32, 32}, QT_TRANSLATE_NOOP("MainWindow", "Reset Device")},
    {kUpdateFirmwareButton, 133, {44, 405}, {32, 32}, QT_TRANSLATE_NOOP("MainWindow", "Update Firmware")},
    {kOsdButton, 142, {78, 405}, {32, 32}, QT_TRANSLATE_NOOP("MainWindow", "OSD")},
    {kSaveSettingButton, 139, {766, 405}, {24, 24}, QT_TRANSLATE_NOOP("MainWindow", "SAVE SETTING")},
});

}  // namespace

DialogSpec MainDialog() {
  return {QSize(485, 419), TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, kItems, main_window::kTextContext};
}

std::span<const IconButtonSpec> MainIconButtons() { return kIconButtons; }

const std::vector<FrameSpec>& MainFrames() {
  static const std::vector<FrameSpec> frames = {
      {nullptr, {kDevicePictureControl, kManufacturerLabel, kFirmwareLabel, kSignalLabel, kResolutionLabel,
                 kSampleRateLabel,      kManufacturerValue, kFirmwareValue, kSignalValue, kResolutionValue,
                 kSampleRateValue,      kDeviceNameLabel,   kVersionsLabel, kIdsLabel,    kHdcpLabel,
                 kFrameRateLabel,       kDeviceNameValue,   kVersionsValue, kIdsValue,    kHdcpValue,
                 kFrameRateValue}},
      {QT_TRANSLATE_NOOP("MainWindow", "Video Input"),
       {kVideoHdmi, kVideoDvi, kVideoComponent, kVideoVga, kVideoSdi, kVideoComposite, kVideoSVideo, kVideoDisplayPort,
        kVideoAuto}},
      {QT_TRANSLATE_NOOP("MainWindow", "Audio Input"),
       {kAudioHdmi, kAudioHdmiLineIn, kAudioHdmiMic, kAudioLineIn, kAudioMic}},
      {QT_TRANSLATE_NOOP("MainWindow", "Data Transfer Pipe"), {kIsochronous, kBulk}},
      {QT_TRANSLATE_NOOP("MainWindow", "Preview"), {kPreviewId, kLeftLevelBar, kRightLevelBar}},
  };
  return frames;
}

QString StatusValueName(int valueId, const QString& shown) {
  for (const TemplateItem& value : kItems) {
    if (value.id != valueId || value.namedBy == 0) continue;
    for (const TemplateItem& caption : kItems) {
      if (caption.id == value.namedBy) return MainText::tr(caption.text) + shown;
    }
  }
  return shown;
}

bool IsStatusCaption(const TemplateItem& item) { return item.kind == ItemKind::ColouredLabel && item.namedBy == 0; }

}  // namespace torvel::panel
