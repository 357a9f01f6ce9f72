// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/status_panel.h"

#include <QLabel>
#include <QProgressBar>

#include "graph/sample_meters.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_texts.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/status_texts.h"

namespace torvel::panel {
namespace {

using namespace main_window;

constexpr int kFullBar = 100;

}  // namespace

StatusPanel::StatusPanel(MainWindow& window) : window_(window) {}

// A screen reader reads the value with its field, once: "Resolution: 1920 x 1080 p".
void StatusPanel::SetText(int id, const QString& text) {
  auto* label = static_cast<QLabel*>(window_.Control(id));
  label->setText(text);
  label->setAccessibleName(StatusValueName(id, label->text()));
}

// The card's own strings and numbers are shown as they are.
void StatusPanel::SetText(int id, const std::string& text) { SetText(id, QString::fromStdString(text)); }

// A value text of the status tables (": No Signal", ": Yes") in the person's language; a formatted
// value (": 1920 x 1080 p") has no translation and stays as it is.
void StatusPanel::SetTranslated(int id, const std::string& text) { SetText(id, MainText::tr(text.c_str())); }

void StatusPanel::ShowAtOpen(const StatusAtOpen& read) {
  SetText(kManufacturerValue, StringValueText(read.manufacturer));
  SetText(kDeviceNameValue, StringValueText(read.productName));
  window_.Control(kDeviceNameValue)->setToolTip(QString::fromStdString(read.productName));
  SetText(kFirmwareValue, FirmwareText(read.firmwareWord));
  std::optional<int> xo3 = read.carriesXo3 ? std::optional<int>(read.xo3Version) : std::nullopt;
  SetText(kVersionsValue, VersionsText(read.firmwareWord, read.versionBlock, xo3));
  ShowRefresh(read.signal);
  SetText(kSampleRateValue, QString::fromUtf8(kSampleRateText));
  SetText(kIdsValue, IdsText(read.vendorId, read.productId));
  SetPictureVisible(true);
}

void StatusPanel::ShowRefresh(const SignalStatus& signal) {
  SetTranslated(kFrameRateValue, FrameRateText(signal));
  SetTranslated(kResolutionValue, ResolutionText(signal));
  SetTranslated(kHdcpValue, HdcpText(signal));
  SetTranslated(kSignalValue, SignalText(signal));
}

void StatusPanel::Reset() {
  for (const StatusResetText& field : kStatusResetTexts) SetTranslated(field.id, field.text);
  window_.Control(kDeviceNameValue)->setToolTip(MainText::tr(kUnknownDeviceToolTip));
}

void StatusPanel::ShowLevels(const AudioLevels* levels) {
  int left = levels != nullptr ? LevelBarPosition(levels->left.load()) : kFullBar;
  int right = levels != nullptr ? LevelBarPosition(levels->right.load()) : kFullBar;
  static_cast<QProgressBar*>(window_.Control(kLeftLevelBar))->setValue(left);
  static_cast<QProgressBar*>(window_.Control(kRightLevelBar))->setValue(right);
}

void StatusPanel::SetPictureVisible(bool visible) { window_.Control(kDevicePictureControl)->setVisible(visible); }

}  // namespace torvel::panel
