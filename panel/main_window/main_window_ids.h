// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's control ids (dialog template 102) and its context menu's command ids, read by the
// window, the card logic that drives it and their tests.
#pragma once

namespace torvel::panel::main_window {

// Status panel: the captions, then their values, row by row (left block, right block).
inline constexpr int kManufacturerLabel = 1002, kFirmwareLabel = 1003, kSignalLabel = 1004, kResolutionLabel = 1006,
                     kSampleRateLabel = 1024, kDeviceNameLabel = 1015, kVersionsLabel = 1007, kIdsLabel = 1011,
                     kHdcpLabel = 1020, kFrameRateLabel = 1022;
inline constexpr int kManufacturerValue = 1009, kFirmwareValue = 1005, kSignalValue = 1014, kResolutionValue = 1019,
                     kSampleRateValue = 1029, kDeviceNameValue = 1008, kVersionsValue = 1013, kIdsValue = 1010,
                     kHdcpValue = 1017, kFrameRateValue = 1021;
inline constexpr int kDevicePictureControl = 1046;

// Video input; the group is named by its first button, HDMI.
inline constexpr int kVideoHdmi = 33001, kVideoSdi = 33002, kVideoDvi = 33003, kVideoComponent = 33004,
                     kVideoVga = 33005, kVideoComposite = 33006, kVideoSVideo = 33007, kVideoDisplayPort = 33008,
                     kVideoAuto = 33009;
inline constexpr int kVideoGroup = kVideoHdmi;
// Audio input: the first, third and fifth buttons carry the video input's name in their labels.
inline constexpr int kAudioHdmi = 36001, kAudioLineIn = 36002, kAudioHdmiLineIn = 36003, kAudioMic = 36004,
                     kAudioHdmiMic = 36005;
inline constexpr int kAudioGroup = kAudioHdmi;
// Data transfer pipe.
inline constexpr int kIsochronous = 31001, kBulk = 31002;
inline constexpr int kTransferGroup = kIsochronous;
// Card selector: UVC 1 … UVC 4 in a row of ids.
inline constexpr int kUvc1 = 31003, kUvc2 = 31004, kUvc3 = 31005, kUvc4 = 31006;
inline constexpr int kUvcGroup = kUvc1;

inline constexpr int kPreviewId = 1027;
// Not in the template: the two level bars beside the preview.
inline constexpr int kLeftLevelBar = -1, kRightLevelBar = -2;

// The icon buttons, placed in pixels.
inline constexpr int kMinimiseButton = 1050, kCloseButton = 1051, kResetDeviceButton = 1052,
                     kUpdateFirmwareButton = 1053, kOsdButton = 1079, kSaveSettingButton = 1080;

// The preview's context menu.
inline constexpr int kMenuFlipHorizontally = 1010, kMenuFlipVertically = 1011, kMenuToneMappingOn = 1004,
                     kMenuToneMappingOff = 1005, kMenuRangeEven = 1006, kMenuRangeExpand = 1007,
                     kMenuRangeShrink = 1008, kMenuColourAttributes = 1009, kMenuPixelFormatQsd = 1012,
                     kMenuPixelFormat2si = 1013, kMenuEdidDefault = 1014, kMenuEdidPassThrough = 1015,
                     kMenuEdidMerged = 1016;

}  // namespace torvel::panel::main_window
