// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's control ids (dialog template 103), read by its layout, its panes and its tests.
#pragma once

namespace torvel::panel::engineering {

// Register tool: the captions, the fields and the Read and Write buttons.
inline constexpr int kAddressLabel = 1028, kRegisterLabel = 1030, kCountLabel = 1031, kReadDataLabel = 1032,
                     kWriteDataLabel = 1034;
inline constexpr int kAddressField = 1012, kRegisterField = 1016, kCountField = 1018, kReadField = 1023,
                     kWriteField = 1025, kReadButton = 1055, kWriteButton = 1054;
// The ids the recovery gives the card.
inline constexpr int kVendorLabel = 1047, kProductLabel = 1049;
inline constexpr int kVendorField = 1013, kProductField = 1101;
// Firmware.
inline constexpr int kFpgaLabel = 1043, kDisplayPortLabel = 1099;
inline constexpr int kFpgaChooser = 1056, kFpgaField = 1033, kBurnButton = 1062, kXo3Button = 1102,
                     kDisplayPortChooser = 1088, kDisplayPortField = 1100, kDisplayPortBurnButton = 1068;
// Recovery.
inline constexpr int kRecoveryLabel = 1098;
inline constexpr int kRecoveryChooser = 1086, kRecoveryField = 1087, kRecoverButton = 1069;
// EDID: the captions, fields, choosers, write buttons and read radios of the four ports, by EdidPort;
// the read of the port whose radio is checked.
enum EdidPort { kHdmiPort, kVgaPort, kDviPort, kDpPort };
inline constexpr int kEdidLabels[] = {1039, 1040, 1041, 1042};
inline constexpr int kEdidFields[] = {1035, 1036, 1037, 1038};
inline constexpr int kEdidChoosers[] = {1057, 1058, 1059, 1060};
inline constexpr int kEdidWriteButtons[] = {1063, 1064, 1065, 1066};
inline constexpr int kEdidRadios[] = {1082, 1083, 1084, 1085};
inline constexpr int kHdmiRadio = kEdidRadios[kHdmiPort];  // the first of the radios' group
inline constexpr int kEdidReadButton = 1061;
// Log, progress, frame.
inline constexpr int kLogField = 1044, kProgressBar = 1045, kMinimiseButton = 1050, kCloseButton = 1051;
// Not in the template: the band that names the card held, the notice line, and the list of the card's
// last service actions.
inline constexpr int kCardBand = 2001, kNoticeLine = 2002, kActionsList = 2003;

}  // namespace torvel::panel::engineering
