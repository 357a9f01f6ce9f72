// SPDX-License-Identifier: LGPL-2.1-or-later
// What the context menu, the "OSD" and "SAVE SETTING" buttons and the F2 key do to the held card.
//
// Every device call is a typed call of the window's CardCommands; with no card open a menu command
// only moves its marks, and the OSD toggle still writes its traces. "OSD" and "SAVE SETTING" say on
// the window's notice line what they did ("OSD on", "OSD off", "Settings saved in the card"); a
// failure reaches the line through the commands' `failed`.
//
// The mirror is the preview's, not the card's, and it mirrors one way at a time: the two items are
// exclusive, so their marks always say what the preview does — one switched on clears the other, one
// switched off leaves the picture unmirrored. "Set color attributes" binds the colour dialog to the
// held card and shows it.
//
// UI thread only. Owned by the polling controller; the menu and the dialog are children of the
// window. Shutdown hides the dialog and drops its binding before the commands go.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>

#include "panel/main_window/picture_menu.h"

namespace torvel::panel {

class CardCommands;
class ColourDialog;
class MainWindow;

inline constexpr std::size_t kToneMapSize = 1024;

// The tone map the F2 key uploads after `presses` presses: identity after an odd count, reversed
// after an even one.
std::array<std::int16_t, kToneMapSize> ToneMapAfterPresses(int presses);
// F2 presses with a card open, counted for the whole process.
int F2PressCount();

class PictureCommands : public QObject {
  Q_OBJECT

 public:
  // Builds the menu on `window`, connects the "OSD" and "SAVE SETTING" buttons and the F2 key, and
  // makes the colour dialog, hidden. `commands` must outlive this object.
  PictureCommands(MainWindow& window, CardCommands& commands);
  ~PictureCommands() override;

  PictureMenu& menu() { return menu_; }
  ColourDialog* colourDialog() const;

  // The model's menu rules and the marks from the reads at open; the new card's preview gets the
  // mirror mode last chosen, so the marks, which outlive the card, never show a mirror it lacks.
  void ShowAtOpen(int vendorId, int productId, const MenuStates& states);

  void ToggleOsd();
  void SaveSetting();
  void PressF2();
  void Shutdown();

 private:
  void OnChosen(int id);
  void Mirror(int id);
  void SendMirror();  // the chosen mirror mode to the open card's preview
  void Notice(const char* text);

  MainWindow& window_;
  CardCommands& commands_;
  PictureMenu menu_;
  QPointer<ColourDialog> colourDialog_;
  int mirrorMode_ = 0;  // what the preview does: 0 none, 1 horizontal, 2 vertical
};

}  // namespace torvel::panel
