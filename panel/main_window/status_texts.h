// SPDX-License-Identifier: LGPL-2.1-or-later
// The status panel's texts as data and pure formatting: the value controls in the order a reset
// writes them, and the text each value takes. Nothing here touches a widget or a card. The texts are
// the English sources, marked for the main window's translation and translated where shown.
#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "control/signal_status.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/session/card_reads.h"

namespace torvel::panel {

struct StatusResetText {
  int id;
  const char* text;
};

// Every value control with its reset text, in the order a reset writes them.
inline constexpr std::array<StatusResetText, 10> kStatusResetTexts{{
    {main_window::kManufacturerValue, QT_TRANSLATE_NOOP("MainWindow", ": Unknown")},
    {main_window::kDeviceNameValue, QT_TRANSLATE_NOOP("MainWindow", ": Unknown")},
    {main_window::kFirmwareValue, ": 0000.00.00"},
    {main_window::kVersionsValue, ": 00 / 000.000.000"},
    {main_window::kSignalValue, QT_TRANSLATE_NOOP("MainWindow", ": No Signal")},
    {main_window::kHdcpValue, QT_TRANSLATE_NOOP("MainWindow", ": No")},
    {main_window::kResolutionValue, QT_TRANSLATE_NOOP("MainWindow", ": No Signal")},
    {main_window::kFrameRateValue, QT_TRANSLATE_NOOP("MainWindow", ": No Signal")},
    {main_window::kIdsValue, QT_TRANSLATE_NOOP("MainWindow", ": No Signal")},
    {main_window::kSampleRateValue, QT_TRANSLATE_NOOP("MainWindow", ": No Signal")},
}};

// The device name's tool tip with no card.
inline constexpr const char* kUnknownDeviceToolTip = QT_TRANSLATE_NOOP("MainWindow", "Unknown");
inline constexpr const char* kSampleRateText = ": 48000 Hz";

// ": <text>", for the manufacturer and the device name.
std::string StringValueText(const std::string& text);
// ": yyyy.mm.dd" of the firmware word.
std::string FirmwareText(std::uint32_t firmwareWord);
// ": <FPGA> / <DisplayPort converter>", with " / <XO3>" when the card carries one.
std::string VersionsText(std::uint32_t firmwareWord, std::span<const std::uint8_t, kVersionBlockBytes> versionBlock,
                         std::optional<int> xo3Version);
// ": W x H p" or ": W x H i"; `signal.height` already counts the lines of both fields. Without a
// lock there is no format to show: the reset text.
std::string ResolutionText(const SignalStatus& signal);
// ": 60 fps" for a whole rate, ": 59.94 fps" (two decimals) for a rate ×1000/1001; the reset text
// without a lock.
std::string FrameRateText(const SignalStatus& signal);
std::string HdcpText(const SignalStatus& signal);
std::string SignalText(const SignalStatus& signal);
// ": VVVV, PPPP" in upper-case hex.
std::string IdsText(int vendorId, int productId);

// A level bar's position for a level in dB relative to full scale: level + 100 truncated toward
// zero, within 0 … 100 (silence and anything below -100 dB empty the bar).
int LevelBarPosition(double levelDb);

}  // namespace torvel::panel
