// SPDX-License-Identifier: LGPL-2.1-or-later
// The status panel of the main window: the ten label/value pairs, the device picture, its tool tip and
// the two level bars beside the preview.
//
// The polling controller asks the card (CardCommands::ReadAtOpen, ReadSignal) and hands the answers
// here; the Show functions write the controls on the UI thread.
#pragma once

#include <QString>
#include <string>

#include "control/signal_status.h"
#include "panel/session/card_reads.h"

namespace torvel {
struct AudioLevels;
}

namespace torvel::panel {

class MainWindow;

class StatusPanel {
 public:
  explicit StatusPanel(MainWindow& window);

  // Writes every field of a full read and shows the device picture again.
  void ShowAtOpen(const StatusAtOpen& read);
  // Writes the four fields the refresh repeats.
  void ShowRefresh(const SignalStatus& signal);
  // Every value back to its reset text, the device name's tool tip "Unknown"; the picture untouched.
  void Reset();
  // The level bars: from the levels while a card is open, full (100) when `levels` is null.
  void ShowLevels(const AudioLevels* levels);
  void SetPictureVisible(bool visible);

 private:
  void SetText(int id, const QString& text);
  void SetText(int id, const std::string& text);
  void SetTranslated(int id, const std::string& text);

  MainWindow& window_;
};

}  // namespace torvel::panel
