// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/engineering_layout.h"

#include <array>

#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/engineering_texts.h"

namespace torvel::panel {
namespace {

using namespace engineering;
using K = ItemKind;

// Register tool, firmware files, EDID files and read port, log and progress, then what the template
// does not hold (the card's last actions under the log, the card's identity in the title band, the
// notice line under the bar), then the icon buttons, placed in pixels. The log keeps room for the
// eight rows of an EDID dump. A caption names the field after it.
constexpr auto kItems = std::to_array<TemplateItem>({
    {kAddressLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Device Address :"), {9, 26, 53, 10}},
    {kAddressField, K::Edit, "", {64, 25, 26, 10}, 0, kAddressLabel},
    {kRegisterLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Register Address :"), {96, 26, 57, 10}},
    {kRegisterField, K::Edit, "", {155, 25, 26, 10}, 0, kRegisterLabel},
    {kCountLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "# bytes :"), {187, 26, 29, 10}},
    {kCountField, K::Edit, QT_TRANSLATE_NOOP("EngineeringDialog", "1"), {218, 25, 21, 10}, 0, kCountLabel},
    {kVendorLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Vender ID :"), {249, 26, 36, 10}},
    {kVendorField, K::Edit, "", {287, 25, 26, 10}, 0, kVendorLabel},
    {kProductLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Product ID :"), {320, 26, 38, 10}},
    {kProductField, K::Edit, "", {359, 25, 26, 10}, 0, kProductLabel},
    {kReadDataLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Read Data :"), {9, 40, 53, 10}},
    {kReadField, K::ReadOnlyEdit, "", {64, 40, 284, 10}, 0, kReadDataLabel},
    {kWriteDataLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Write Data :"), {9, 53, 53, 10}},
    {kWriteField, K::Edit, "", {64, 53, 284, 10}, 0, kWriteDataLabel},
    {kRecoveryLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Recovery Image :"), {9, 73, 53, 10}},
    {kRecoveryField, K::ReadOnlyEdit, "", {64, 72, 284, 10}, 0, kRecoveryLabel},
    {kFpgaLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "Image File :"), {9, 87, 53, 10}},
    {kFpgaField, K::ReadOnlyEdit, "", {64, 87, 232, 10}, 0, kFpgaLabel},
    {kXo3Button, K::Button, QT_TRANSLATE_NOOP("EngineeringDialog", "FPGA XO3"), {337, 86, 48, 12}},
    {kDisplayPortLabel, K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "DP Image :"), {9, 102, 53, 10}},
    {kDisplayPortField, K::ReadOnlyEdit, "", {64, 101, 284, 10}, 0, kDisplayPortLabel},
    {kEdidLabels[kHdmiPort], K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "HDMI EDID :"), {9, 122, 53, 10}},
    {kEdidFields[kHdmiPort], K::ReadOnlyEdit, "", {64, 121, 284, 10}, 0, kEdidLabels[kHdmiPort]},
    {kEdidLabels[kVgaPort], K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "VGA EDID :"), {9, 134, 53, 10}},
    {kEdidFields[kVgaPort], K::ReadOnlyEdit, "", {64, 134, 284, 10}, 0, kEdidLabels[kVgaPort]},
    {kEdidLabels[kDviPort], K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "DVI EDID :"), {9, 147, 53, 10}},
    {kEdidFields[kDviPort], K::ReadOnlyEdit, "", {64, 147, 284, 10}, 0, kEdidLabels[kDviPort]},
    {kEdidLabels[kDpPort], K::ColouredLabel, QT_TRANSLATE_NOOP("EngineeringDialog", "DP EDID :"), {9, 160, 53, 10}},
    {kEdidFields[kDpPort], K::ReadOnlyEdit, "", {64, 160, 284, 10}, 0, kEdidLabels[kDpPort]},
    {kEdidRadios[kHdmiPort], K::Radio, QT_TRANSLATE_NOOP("EngineeringDialog", "HDMI"), {64, 175, 31, 10}, kHdmiRadio},
    {kEdidRadios[kVgaPort], K::Radio, QT_TRANSLATE_NOOP("EngineeringDialog", "VGA"), {96, 175, 26, 10}, kHdmiRadio},
    {kEdidRadios[kDviPort], K::Radio, QT_TRANSLATE_NOOP("EngineeringDialog", "DVI"), {126, 175, 26, 10}, kHdmiRadio},
    {kEdidRadios[kDpPort], K::Radio, QT_TRANSLATE_NOOP("EngineeringDialog", "DP"), {155, 175, 24, 10}, kHdmiRadio},
    {kLogField,
     K::Log,
     QT_TRANSLATE_NOOP("EngineeringDialog", "Log"),
     {9, 191, 377, 81}},  // the text is its accessible name only
    {kActionsList, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Last actions"), {9, 274, 377, 36}},
    {kProgressBar, K::Progress, QT_TRANSLATE_NOOP("EngineeringDialog", "Progress"), {9, 312, 377, 11}},
    {kCardBand, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Card"), {118, 5, 250, 10}},
    {kNoticeLine, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Notice"), {9, 324, 377, 10}},
    {kMinimiseButton, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Minimise"), {}},
    {kCloseButton, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Close"), {}},
    {kReadButton, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Read"), {}},
    {kWriteButton, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Write"), {}},
    {kRecoveryChooser, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Choose the recovery image"), {}},
    {kRecoverButton, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Recover"), {}, 0, 0, false},
    {kFpgaChooser, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Choose the image file"), {}},
    {kBurnButton, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Burn the image file"), {}},
    {kDisplayPortChooser, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Choose the DisplayPort image"), {}},
    {kDisplayPortBurnButton,
     K::Custom,
     QT_TRANSLATE_NOOP("EngineeringDialog", "Burn the DisplayPort image"),
     {},
     0,
     0,
     false},
    {kEdidChoosers[kHdmiPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Choose the HDMI EDID"), {}},
    {kEdidWriteButtons[kHdmiPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Write the HDMI EDID"), {}},
    {kEdidChoosers[kVgaPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Choose the VGA EDID"), {}},
    {kEdidWriteButtons[kVgaPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Write the VGA EDID"), {}},
    {kEdidChoosers[kDviPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Choose the DVI EDID"), {}},
    {kEdidWriteButtons[kDviPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Write the DVI EDID"), {}},
    {kEdidChoosers[kDpPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Choose the DisplayPort EDID"), {}},
    {kEdidWriteButtons[kDpPort], K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Write the DisplayPort EDID"), {}},
    {kEdidReadButton, K::Custom, QT_TRANSLATE_NOOP("EngineeringDialog", "Read the EDID of the chosen port"), {}},
});

constexpr int kChoose = 137, kRead = 138, kBurn = 139, kWrite = 140, kClose = 135, kMinimise = 136;
constexpr QSize kAction{24, 24};
constexpr auto kIcons = std::to_array<EngineeringIcon>({
    {kMinimiseButton, kMinimise, 0, 0, {767, 0}, {16, 16}},
    {kCloseButton, kClose, 0, 0, {784, 0}, {16, 16}},
    {kReadButton, kRead, kReadField, 0, {}, kAction},
    {kWriteButton, kWrite, kWriteField, 0, {}, kAction},
    {kRecoveryChooser, kChoose, kRecoveryField, 0, {}, kAction},
    {kRecoverButton, kBurn, kRecoveryField, 1, {}, kAction},
    {kFpgaChooser, kChoose, kFpgaField, 0, {}, kAction},
    {kBurnButton, kBurn, kFpgaField, 1, {}, kAction},
    {kDisplayPortChooser, kChoose, kDisplayPortField, 0, {}, kAction},
    {kDisplayPortBurnButton, kBurn, kDisplayPortField, 1, {}, kAction},
    {kEdidChoosers[kHdmiPort], kChoose, kEdidFields[kHdmiPort], 0, {}, kAction},
    {kEdidWriteButtons[kHdmiPort], kBurn, kEdidFields[kHdmiPort], 1, {}, kAction},
    {kEdidChoosers[kVgaPort], kChoose, kEdidFields[kVgaPort], 0, {}, kAction},
    {kEdidWriteButtons[kVgaPort], kBurn, kEdidFields[kVgaPort], 1, {}, kAction},
    {kEdidChoosers[kDviPort], kChoose, kEdidFields[kDviPort], 0, {}, kAction},
    {kEdidWriteButtons[kDviPort], kBurn, kEdidFields[kDviPort], 1, {}, kAction},
    {kEdidChoosers[kDpPort], kChoose, kEdidFields[kDpPort], 0, {}, kAction},
    {kEdidWriteButtons[kDpPort], kBurn, kEdidFields[kDpPort], 1, {}, kAction},
    {kEdidReadButton, kRead, kEdidRadios[kDpPort], 0, {}, kAction},
});

}  // namespace

DialogSpec EngineeringSpec() {
  return {{393, 336}, TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, kItems, engineering::kTextContext};
}

std::span<const EngineeringIcon> EngineeringIcons() { return kIcons; }

}  // namespace torvel::panel
