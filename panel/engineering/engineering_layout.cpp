#include "panel/engineering/engineering_layout.h"

#include <array>

namespace torvel::panel {
namespace {

using K = EngineeringKind;

constexpr auto kControls = std::to_array<EngineeringControl>({
    // Register tool.
    {1028, K::Label, "Device Address :", {10, 32, 62, 10}},
    {1012, K::Edit, "", {74, 31, 30, 12}},
    {1030, K::Label, "Register Address :", {112, 32, 66, 10}},
    {1016, K::Edit, "", {180, 31, 30, 12}},
    {1031, K::Label, "# bytes :", {218, 32, 34, 10}},
    {1018, K::Edit, "1", {254, 31, 24, 12}},
    {1047, K::Label, "Vender ID :", {290, 32, 42, 10}},
    {1013, K::Output, "", {334, 31, 30, 12}},
    {1049, K::Label, "Product ID :", {372, 32, 44, 10}},
    {1101, K::Output, "", {418, 31, 30, 12}},
    {1032, K::Label, "Read Data :", {10, 50, 62, 10}},
    {1023, K::Output, "", {74, 49, 330, 12}},
    {1034, K::Label, "Write Data :", {10, 66, 62, 10}},
    {1025, K::Edit, "", {74, 65, 330, 12}},
    // Firmware files.
    {1098, K::Label, "Recovery Image :", {10, 90, 62, 10}},
    {1087, K::Output, "", {74, 89, 330, 12}},
    {1043, K::Label, "Image File :", {10, 108, 62, 10}},
    {1033, K::Output, "", {74, 107, 270, 12}},
    {1102, K::TextButton, "FPGA XO3", {392, 106, 56, 14}},
    {1099, K::Label, "DP Image :", {10, 126, 62, 10}},
    {1100, K::Output, "", {74, 125, 330, 12}},
    // EDID files, one per port, and the EDID read port.
    {1039, K::Label, "HDMI EDID :", {10, 150, 62, 10}},
    {1035, K::Output, "", {74, 149, 330, 12}},
    {1040, K::Label, "VGA EDID :", {10, 166, 62, 10}},
    {1036, K::Output, "", {74, 165, 330, 12}},
    {1041, K::Label, "DVI EDID :", {10, 182, 62, 10}},
    {1037, K::Output, "", {74, 181, 330, 12}},
    {1042, K::Label, "DP EDID :", {10, 198, 62, 10}},
    {1038, K::Output, "", {74, 197, 330, 12}},
    {1082, K::Radio, "HDMI", {74, 216, 34, 12}},
    {1083, K::Radio, "VGA", {112, 216, 30, 12}},
    {1084, K::Radio, "DVI", {146, 216, 30, 12}},
    {1085, K::Radio, "DP", {180, 216, 28, 12}},
    // Log and progress.
    {1044, K::Log, "", {10, 236, 438, 136}},
    {1045, K::Progress, "", {10, 380, 438, 14}},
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
  dialog.units = {457, 410};
  dialog.font = TemplateFont{QStringLiteral("Calibri"), 11, 400, false};
  for (const EngineeringControl& control : kControls) dialog.items.push_back({control.id, control.units});
  return dialog;
}

}  // namespace torvel::panel
