// What the context menu, the "OSD" and "SAVE SETTING" buttons and the F2 key do to the held card.
//
// Every device call goes to the held card's session; with no card open a command only moves its menu
// marks (and the OSD toggle still writes its traces). The mirror is the preview's, not the card's: one
// mode at a time reaches the video graph — switching one item on replaces the other's mode, switching
// either off sends "none" even when the other stays marked. "Set color attributes" binds the colour
// dialog to the held card and shows it.
//
// UI thread only. Owned by the polling controller; the menu and the dialog are children of the
// window. Shutdown hides the dialog and drops its binding before the session goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>

#include "control/my_uvc_control.h"
#include "panel/main_window/picture_menu.h"

namespace torvel::panel {

class ColourDialog;
class MainWindow;
struct HeldCard;

// The tone map the F2 key uploads after `presses` presses: identity after an odd count, reversed
// after an even one.
std::array<std::int16_t, kToneMapEntries> ToneMapAfterPresses(int presses);
// F2 presses with a card open, counted for the whole process.
int F2PressCount();

class PictureCommands : public QObject {
  Q_OBJECT

 public:
  // Builds the menu on `window`, connects the "OSD" and "SAVE SETTING" buttons and the F2 key, and
  // makes the colour dialog, hidden. `card` must outlive this object.
  PictureCommands(MainWindow& window, const HeldCard& card);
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
  // Posts work(control) to the held card's session; nothing when no card is open.
  template <typename Work>
  void SendToCard(Work work);

  const HeldCard& card_;
  PictureMenu menu_;
  QPointer<ColourDialog> colourDialog_;
  int mirrorMode_ = 0;  // the mode the last mirror click chose: 0 none, 1 horizontal, 2 vertical
};

}  // namespace torvel::panel
