#include "panel/engineering/engineering_layout.h"

#include <array>

namespace torvel::panel {
namespace {

using K = EngineeringKind;

constexpr auto kControls = std::to_array<EngineeringControl>({
    // Register tool.
    {1028, K::Label, "Device Address :", {9, 26, 53, 10}},
    {1012, K::Edit, "", {64, 25, 26, 10}},
    {1030, K::Label, "Register Address :", {96, 26, 57, 10}},
    {1016, K::Edit, "", {155, 25, 26, 10}},
    {1031, K::Label, "# bytes :", {187, 26, 29, 10}},
    {1018, K::Edit, "1", {218, 25, 21, 10}},
    {1047, K::Label, "Vender ID :", {249, 26, 36, 10}},
    {1013, K::Edit, "", {287, 25, 26, 10}},
    {1049, K::Label, "Product ID :", {320, 26, 38, 10}},
    {1101, K::Edit, "", {359, 25, 26, 10}},
    {1032, K::Label, "Read Data :", {9, 40, 53, 10}},
    {1023, K::Output, "", {64, 40, 284, 10}},
    {1034, K::Label, "Write Data :", {9, 53, 53, 10}},
    {1025, K::Edit, "", {64, 53, 284, 10}},
    // Firmware files.
    {1098, K::Label, "Recovery Image :", {9, 73, 53, 10}},
    {1087, K::Output, "", {64, 72, 284, 10}},
    {1043, K::Label, "Image File :", {9, 87, 53, 10}},
    {1033, K::Output, "", {64, 87, 232, 10}},
    {1102, K::TextButton, "FPGA XO3", {337, 86, 48, 12}},
    {1099, K::Label, "DP Image :", {9, 102, 53, 10}},
    {1100, K::Output, "", {64, 101, 284, 10}},
    // EDID files, one per port, and the EDID read port.
    {1039, K::Label, "HDMI EDID :", {9, 122, 53, 10}},
    {1035, K::Output, "", {64, 121, 284, 10}},
    {1040, K::Label, "VGA EDID :", {9, 134, 53, 10}},
    {1036, K::Output, "", {64, 134, 284, 10}},
    {1041, K::Label, "DVI EDID :", {9, 147, 53, 10}},
    {1037, K::Output, "", {64, 147, 284, 10}},
    {1042, K::Label, "DP EDID :", {9, 160, 53, 10}},
    {1038, K::Output, "", {64, 160, 284, 10}},
    {1082, K::Radio, "HDMI", {64, 175, 31, 10}},
    {1083, K::Radio, "VGA", {96, 175, 26, 10}},
    {1084, K::Radio, "DVI", {126, 175, 26, 10}},
    {1085, K::Radio, "DP", {155, 175, 24, 10}},
    // Log and progress.
    {1044, K::Log, "", {9, 191, 377, 110}},
    {1045, K::Progress, "", {9, 306, 377, 11}},
    // Not in the template: the card's identity in the title band, the notice line under the bar.
    {2001, K::Band, "", {118, 5, 250, 10}},
    {2002, K::Notice, "", {9, 320, 377, 10}},
});

constexpr QSize kAction{24, 24};
constexpr auto kButtons = std::to_array<EngineeringButton>({
    {1050, 136, 0, 0, {767, 0}, {16, 16}, "Minimise"},
    {1051, 135, 0, 0, {784, 0}, {16, 16}, "Close"},
    {1055, 138, 1023, 0, {}, kAction, "Read"},
    {1054, 140, 1025, 0, {}, kAction, "Write"},
    {1086, 137, 1087, 0, {}, kAction, "Choose the recovery image"},
    {1069, 139, 1087, 1, {}, kAction, "Recover"},
    {1056, 137, 1033, 0, {}, kAction, "Choose the image file"},
    {1062, 139, 1033, 1, {}, kAction, "Burn the image file"},
    {1088, 137, 1100, 0, {}, kAction, "Choose the DisplayPort image"},
    {1068, 139, 1100, 1, {}, kAction, "Burn the DisplayPort image"},
    {1057, 137, 1035, 0, {}, kAction, "Choose the HDMI EDID"},
    {1063, 139, 1035, 1, {}, kAction, "Write the HDMI EDID"},
    {1058, 137, 1036, 0, {}, kAction, "Choose the VGA EDID"},
    {1064, 139, 1036, 1, {}, kAction, "Write the VGA EDID"},
    {1059, 137, 1037, 0, {}, kAction, "Choose the DVI EDID"},
    {1065, 139, 1037, 1, {}, kAction, "Write the DVI EDID"},
    {1060, 137, 1038, 0, {}, kAction, "Choose the DisplayPort EDID"},
    {1066, 139, 1038, 1, {}, kAction, "Write the DisplayPort EDID"},
    {1061, 138, 1085, 0, {}, kAction, "Read the EDID of the chosen port"},
});

}  // namespace

std::span<const EngineeringControl> EngineeringControls() { return kControls; }
std::span<const EngineeringButton> EngineeringButtons() { return kButtons; }

DialogTemplate EngineeringTemplate() {
  DialogTemplate dialog;
  dialog.units = {393, 336};
  dialog.font = TemplateFont{QStringLiteral("Calibri"), 11, 400, false};
  for (const EngineeringControl& control : kControls) dialog.items.push_back({control.id, control.units});
  return dialog;
}

}  // namespace torvel::panel
