// The engineering dialog's control ids (dialog template 103), read by its panes and its tests.
#pragma once

namespace torvel::panel::engineering {

// Register tool.
inline constexpr int kAddressField = 1012, kRegisterField = 1016, kCountField = 1018, kReadField = 1023,
                     kWriteField = 1025, kReadButton = 1055, kWriteButton = 1054;
// The ids the recovery gives the card.
inline constexpr int kVendorField = 1013, kProductField = 1101;
// Firmware.
inline constexpr int kFpgaChooser = 1056, kFpgaField = 1033, kBurnButton = 1062, kXo3Button = 1102,
                     kDisplayPortChooser = 1088, kDisplayPortField = 1100, kDisplayPortBurnButton = 1068;
// Recovery.
inline constexpr int kRecoveryChooser = 1086, kRecoveryField = 1087, kRecoverButton = 1069;
// EDID: the choosers and write buttons of the four ports (HDMI, VGA, DVI, DisplayPort), the read.
inline constexpr int kEdidChoosers[] = {1057, 1058, 1059, 1060};
inline constexpr int kEdidFields[] = {1035, 1036, 1037, 1038};
inline constexpr int kEdidWriteButtons[] = {1063, 1064, 1065, 1066};
inline constexpr int kEdidReadButton = 1061, kHdmiRadio = 1082;  // the ports' radios follow: VGA, DVI, DP
// Log, progress, frame.
inline constexpr int kLogField = 1044, kProgressBar = 1045, kMinimiseButton = 1050, kCloseButton = 1051;
// Not in the template: the band that names the card held, and the notice line.
inline constexpr int kCardBand = 2001, kNoticeLine = 2002;

}  // namespace torvel::panel::engineering
